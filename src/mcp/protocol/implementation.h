#pragma once
// The name and version of this protocol layer, which a server reports as its "serverInfo".

#include <string_view>

namespace quillbox::mcp {

inline constexpr std::string_view implementation_name = "quillbox-mcp-protocol";
inline constexpr std::string_view implementation_version = "0.1.0";

}  // namespace quillbox::mcp
