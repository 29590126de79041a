#pragma once
// The bounds of every connection of the HTTP server: how much of a request it holds and how
// long it waits for the client. The program runs with the defaults; a test may shorten the
// time limits to see them act.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace quillbox::http_server {

// The request line and headers with every chunk-size line and its extensions; on its own, the
// trailer section, and any single line the parser has to hold whole.
inline constexpr std::size_t head_cap = 64 * 1024;
// A body, whether its length is declared or it comes in chunks.
inline constexpr std::uint64_t body_cap = 64 * 1024 * 1024;
// From the first byte of a request (or of the connection) to the end of its head.
inline constexpr auto head_time_limit = std::chrono::seconds(30);
// The longest pause inside a body.
inline constexpr auto body_gap_limit = std::chrono::seconds(30);
// A connection between requests, no byte of the next one having arrived.
inline constexpr auto idle_time_limit = std::chrono::seconds(60);
// A write the client does not take, an event stream nobody reads among them.
inline constexpr auto write_time_limit = std::chrono::seconds(60);

struct ConnectionLimits {
  std::size_t head_bytes = head_cap;
  std::uint64_t body_bytes = body_cap;
  std::chrono::steady_clock::duration head_time = head_time_limit;
  std::chrono::steady_clock::duration body_gap = body_gap_limit;
  std::chrono::steady_clock::duration idle_time = idle_time_limit;
  std::chrono::steady_clock::duration write_time = write_time_limit;
};

}  // namespace quillbox::http_server
