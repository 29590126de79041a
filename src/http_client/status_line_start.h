#pragma once
// The first bytes of an HTTP/1.x answer: "HTTP/1.", a digit, a blank and three digits. A peer
// whose first bytes differ from those speaks some other protocol, and its answer can be given
// up on at once instead of waiting for a head that never comes. Internal to the client module.

#include <cstddef>
#include <string_view>

namespace quillbox::http_client::detail {

// How many bytes a status line begins with that can be judged.
inline constexpr std::size_t status_line_start_size = 12;

// Whether `received`, the bytes of an answer so far, can still become a status line: its
// first `status_line_start_size` bytes (all of them when fewer) match the start of one.
bool may_begin_status_line(std::string_view received);

}  // namespace quillbox::http_client::detail
