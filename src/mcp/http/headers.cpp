#include "mcp/http/headers.h"

#include <boost/beast/core/string.hpp>

#include <algorithm>

namespace quillbox::mcp {
namespace {

namespace http = boost::beast::http;

// Keeps the first value of a name; a later header of the same name is not looked at.
void keep_first_visible(std::optional<std::string_view>& kept, std::string_view value, bool& seen) {
  if (seen) return;
  seen = true;
  if (is_visible_text(value)) kept = value;
}

}  // namespace

bool is_visible_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte < 0x7F);
  });
}

ServiceHeaders read_service_headers(const http_server::RequestFields& fields) {
  ServiceHeaders headers;
  bool accept_seen = false;
  bool type_seen = false;
  bool session_seen = false;
  for (const auto& field : fields) {
    const std::string_view value(field.value().data(), field.value().size());
    switch (field.name()) {
    case http::field::accept:
      keep_first_visible(headers.accept, value, accept_seen);
      break;
    case http::field::content_type:
      keep_first_visible(headers.content_type, value, type_seen);
      break;
    case http::field::origin:
      if (headers.origins++ == 0) headers.origin = value;
      break;
    case http::field::host:
      if (headers.hosts++ == 0) headers.host = value;
      break;
    case http::field::unknown:
      if (boost::beast::iequals(field.name_string(), session_id_header)) {
        keep_first_visible(headers.session_id, value, session_seen);
      }
      break;
    default:
      break;
    }
  }
  return headers;
}

}  // namespace quillbox::mcp
