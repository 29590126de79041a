#pragma once
// Frames out to standard output, whole and in the order they are given. To a pipe or a socket,
// a frame is written by its sender's own thread when the handle takes it at once; what does
// not fit waits in a queue that the reactor writes out as the handle drains, and the bytes
// waiting are reported to the read gate. Anything else (a file, a terminal, the null device)
// is written directly, waiting.

#include "errors/result.h"
#include "mcp/stdio/read_gate.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string>

namespace quillbox::mcp {

class StdoutWriter {
 public:
  StdoutWriter(const boost::asio::any_io_executor& executor, std::shared_ptr<ReadGate> gate);

  // Completes once the frame is written, or with the write error's text. After `drain` has
  // completed, a frame is dropped unwritten and the write succeeds.
  boost::asio::awaitable<Result<void>> write(std::string frame);

  // Completes once every frame given so far has been written, or has failed with a write
  // error (a broken pipe ends the wait at once), however slowly the reader takes them. No
  // frame is written afterwards, so none is cut short when the process exits.
  boost::asio::awaitable<void> drain();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quillbox::mcp
