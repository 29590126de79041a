#pragma once
// Reading request headers the way the streamable HTTP service tests them: names in any case,
// only the first header of a name, and a value that is not visible text counts as missing. The
// headers the service looks at are read in one pass over the request's fields, so that a request
// costs one walk of its headers, not one search per name.

#include "http_server/answer.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillbox::mcp {

// The header that carries a session's id, both ways.
inline constexpr std::string_view session_id_header = "Mcp-Session-Id";

// Printable ASCII, blanks and tabs only.
bool is_visible_text(std::string_view value);

struct ServiceHeaders {
  std::optional<std::string_view> accept;
  std::optional<std::string_view> content_type;
  std::optional<std::string_view> session_id;
  // Origin and Host as they came, visible text or not, with how many of each there were.
  std::optional<std::string_view> origin;
  std::size_t origins = 0;
  std::optional<std::string_view> host;
  std::size_t hosts = 0;
};

ServiceHeaders read_service_headers(const http_server::RequestFields& fields);
// Fields of another allocator would be copied into a temporary the answer's views outlive.
ServiceHeaders read_service_headers(const boost::beast::http::fields& fields) = delete;

}  // namespace quillbox::mcp
