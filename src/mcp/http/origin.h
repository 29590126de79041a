#pragma once
// Protection against DNS rebinding: a web page may drive the server from the user's browser
// only when the page itself is served from this machine.

#include <string_view>

namespace quillbox::mcp {

// True when the host of an "Origin" value is "localhost", an address of 127.0.0.0/8 or
// "[::1]", whatever the scheme and port.
bool is_loopback_origin(std::string_view origin);

}  // namespace quillbox::mcp
