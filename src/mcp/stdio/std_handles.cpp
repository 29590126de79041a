#include "mcp/stdio/std_handles.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace quillbox::mcp {
namespace {

// A client that closes our standard output must give a write error, not end the process.
[[maybe_unused]] const bool sigpipe_ignored = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

bool same_object(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void open_missing_std_handles() {
  for (int handle = 0; handle <= 2; ++handle) {
    if (::fcntl(handle, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is taken, which is this one: the lower ones are open by now.
    ::open("/dev/null", handle == 0 ? O_RDONLY : O_WRONLY);
  }
}

bool reactor_can_watch(int handle) {
  struct stat handle_stat {};
  if (::fstat(handle, &handle_stat) != 0) return false;
  if (!S_ISFIFO(handle_stat.st_mode) && !S_ISSOCK(handle_stat.st_mode)) return false;
  // Standard error written into the same pipe would share the non-blocking flag, and a log
  // line could fail when the pipe is full.
  struct stat error_stat {};
  return ::fstat(STDERR_FILENO, &error_stat) != 0 || !same_object(handle_stat, error_stat);
}

int handle_flags(int handle) { return ::fcntl(handle, F_GETFL); }

void restore_flags(int handle, int flags) {
  if (flags != -1) ::fcntl(handle, F_SETFL, flags);
}

std::optional<std::size_t> read_stdin_now(char* data, std::size_t size) {
  for (;;) {
    const auto n = ::read(STDIN_FILENO, data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) return 0;
  }
}

Result<std::size_t> write_stdout_now(std::span<const std::string_view> parts) {
  std::array<iovec, max_write_parts> vectors;
  const auto count = std::min(parts.size(), vectors.size());
  for (std::size_t i = 0; i < count; ++i) {
    // writev only reads through these.
    vectors[i] = {const_cast<char*>(parts[i].data()), parts[i].size()};
  }
  for (;;) {
    const auto n = ::writev(STDOUT_FILENO, vectors.data(), static_cast<int>(count));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::size_t{0};
    if (errno != EINTR) return fail(std::strerror(errno));
  }
}

std::size_t read_stdin(char* data, std::size_t size) {
  for (;;) {
    const auto n = ::read(STDIN_FILENO, data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return 0;
  }
}

Result<void> write_stdout(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Result<void>();
}

}  // namespace quillbox::mcp
