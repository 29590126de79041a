#pragma once
// Protection against DNS rebinding: a web page may drive the server from the user's browser
// only when the page itself is served from this machine, and a server that listens on
// loopback only answers requests addressed to a loopback name.

#include <string_view>

namespace quillbox::mcp {

// True for "localhost", "127.0.0.1" or "[::1]" (names in any case), with an optional port.
bool is_loopback_host(std::string_view host);

// True for a scheme "http" or "https", "://" and a loopback host as above: no user info, no
// path, nothing else.
bool is_loopback_origin(std::string_view origin);

}  // namespace quillbox::mcp
