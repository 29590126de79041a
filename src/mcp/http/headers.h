#pragma once
// Reading request headers the way the streamable HTTP service tests them: names in any case,
// only the first header of a name, and a value that is not visible text counts as missing.

#include <boost/beast/http/fields.hpp>

#include <optional>
#include <string_view>

namespace quillbox::mcp {

// Printable ASCII, blanks and tabs only.
bool is_visible_text(std::string_view value);

std::optional<std::string_view> header_text(const boost::beast::http::fields& fields,
                                            std::string_view name);

}  // namespace quillbox::mcp
