/*
 * Writes bytes to standard error with the POSIX write call, looping under a function-local static
 * mutex until all bytes are out.
 */
#include "log/stderr_sink.h"

#include <cerrno>
#include <mutex>

#include <unistd.h>

namespace quillbox::log {

void write_to_stderr(std::string_view bytes) {
  static std::mutex stderr_lock;
  const std::lock_guard lock(stderr_lock);
  while (!bytes.empty()) {
    const auto written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    // An interrupted call wrote nothing and is retried.
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // Any other error or a zero-byte write stops, leaving the rest unwritten.
    if (written <= 0) {
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace quillbox::log
