#include "mcp/stdio/stdout_write_now.h"

#include <cerrno>
#include <cstring>

#if defined(__linux__)
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace quillbox::mcp {

#if defined(__linux__)

// A write flag rather than O_NONBLOCK on the handle: that flag belongs to the open file,
// which the client or a terminal may share with us, and would stay set after we exit.
WriteNowResult write_stdout_now(std::string_view bytes) {
  iovec chunk{const_cast<char*>(bytes.data()), bytes.size()};
  for (;;) {
    const auto n = ::pwritev2(STDOUT_FILENO, &chunk, 1, -1, RWF_NOWAIT);
    if (n >= 0) return {.written = static_cast<std::size_t>(n)};
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return {};
    if (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS || errno == ESPIPE) {
      return {.unsupported = true};
    }
    return {.failure = std::strerror(errno)};
  }
}

#else

WriteNowResult write_stdout_now(std::string_view) { return {.unsupported = true}; }

#endif

}  // namespace quillbox::mcp
