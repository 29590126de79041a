#include "mcp/stdio_transport.h"

#include "mcp/run_blocking.h"
#include "mcp/std_handles.h"

#include <array>

namespace quillbox::mcp {

namespace asio = boost::asio;

StdioTransport::StdioTransport() = default;

StdioTransport::~StdioTransport() {
  // The reader may sit in a blocking read that only the end of input ends; the process is
  // ending with the session, so it is not waited for.
  writer_.join();
  reader_.stop();
}

std::optional<std::string> StdioTransport::read_line() {
  std::array<char, 8192> chunk{};
  for (;;) {
    if (auto line = framer_.next_line()) return line;
    if (input_ended_) return std::nullopt;
    const auto n = read_stdin(chunk.data(), chunk.size());
    if (n == 0) {
      input_ended_ = true;
      return framer_.finish();
    }
    framer_.feed({chunk.data(), n});
  }
}

asio::awaitable<std::optional<std::string>> StdioTransport::receive() {
  auto read = [this] { return read_line(); };
  co_return co_await run_blocking(reader_, std::move(read));
}

asio::awaitable<std::optional<std::string>> StdioTransport::send(RequestId, std::string frame) {
  frame += '\n';
  // Named, not a temporary: g++ 12 destroys temporaries of a co_await expression twice.
  auto write = [frame = std::move(frame)] { return write_stdout(frame); };
  co_return co_await run_blocking(writer_, std::move(write));
}

// Frames already handed to the writer still go out; the process closes the handles at exit.
void StdioTransport::close() {}

}  // namespace quillbox::mcp
