#include "mcp/stdio/std_handles.h"

#include <cerrno>
#include <cstring>
#include <csignal>
#include <unistd.h>

namespace quillbox::mcp {
namespace {

// A client that closes our standard output must give a write error, not end the process.
[[maybe_unused]] const bool sigpipe_ignored = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

}  // namespace

std::size_t read_stdin(char* data, std::size_t size) {
  for (;;) {
    const auto n = ::read(STDIN_FILENO, data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return 0;
  }
}

std::optional<std::string> write_stdout(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::strerror(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

}  // namespace quillbox::mcp
