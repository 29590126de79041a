#pragma once
// Log targets of the protocol layer, apart from the program's own target.

#include <string_view>

namespace quillbox::mcp {

inline constexpr std::string_view service_target = "mcp::service";
inline constexpr std::string_view transport_target = "mcp::transport";

}  // namespace quillbox::mcp
