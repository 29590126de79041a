#pragma once
// Writing to standard output without waiting for room, where the operating system offers
// it: a worker of the runtime may then write an answer itself instead of handing it to the
// writer thread, which saves a wake-up on every answer.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::mcp {

struct WriteNowResult {
  // How much of the bytes went out: possibly none, when there is no room right now.
  std::size_t written = 0;
  // This handle cannot be written without waiting; nothing was written.
  bool unsupported = false;
  // The write error's text; nothing more can be written.
  std::optional<std::string> failure;
};

// Writes as much of `bytes` as standard output takes at once, never waiting.
WriteNowResult write_stdout_now(std::string_view bytes);

}  // namespace quillbox::mcp
