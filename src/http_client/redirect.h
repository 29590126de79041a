#pragma once
// Following a redirect answer as browsers and curl do. Internal to the client module.

#include "http_client/request_head.h"

#include <optional>
#include <string_view>

namespace quillbox::http_client::detail {

// At most this many redirects are followed in a row; the next one fails the send.
inline constexpr int redirect_limit = 10;

// 301, 302, 303, 307 and 308 are followed when they name a location.
bool is_followed_redirect(unsigned status);

// The hop that the redirect leads to, or nullopt when its location cannot be followed (it
// does not parse, or names a scheme other than http and https). 301, 302 and 303 turn a POST
// into a GET without body; 307 and 308 keep method and body. The authorization header is
// dropped when the location leaves the hop's origin.
std::optional<Hop> follow_redirect(const Hop& hop, unsigned status, std::string_view location);

}  // namespace quillbox::http_client::detail
