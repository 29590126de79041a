#include "mcp/http/headers.h"

#include <algorithm>

namespace quillbox::mcp {

bool is_visible_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte < 0x7F);
  });
}

std::optional<std::string_view> header_text(const boost::beast::http::fields& fields,
                                            std::string_view name) {
  const auto found = fields.find(name);
  if (found == fields.end()) return std::nullopt;
  const std::string_view value(found->value().data(), found->value().size());
  if (!is_visible_text(value)) return std::nullopt;
  return value;
}

}  // namespace quillbox::mcp
