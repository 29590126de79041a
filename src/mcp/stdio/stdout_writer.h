#pragma once
// Frames out to standard output, whole and in the order they are given. To a pipe or a socket,
// the answer of a lone call is written by its sender's own thread when the handle takes it at
// once. While other calls run, a frame is queued instead, and the writer's executor writes
// every frame queued in the same round in one gathered write, so that answers ready together
// cost one write and wake the client once. What the handle does not take waits in the queue,
// which the reactor writes out as the handle drains; the bytes queued are reported to the read
// gate. Anything else (a file, a terminal, the null device) is written directly, waiting.

#include "errors/result.h"
#include "mcp/stdio/read_gate.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string>

namespace quillbox::mcp {

class StdoutWriter {
 public:
  // Queued frames are written on `executor`; `gate` tells how many calls are running.
  StdoutWriter(const boost::asio::any_io_executor& executor, std::shared_ptr<ReadGate> gate);

  // Completes once the frame is written, or with the write error's text. After `drain` has
  // completed, a frame is dropped unwritten and the write succeeds.
  boost::asio::awaitable<Result<void>> write(std::string frame);

  // What a sender without a task of its own is told once its frame is written or has failed:
  // the write's result, and the gate the writer was given.
  using OnSettled = void (*)(const Result<void>& written, ReadGate& gate);

  // As write, for a sender that does not wait: the frame goes the same way, and `settled` is
  // called once it is settled, inside this call when that is at once (the frame written whole,
  // dropped, or failed). It is called on the writer's executor, or on the thread that wrote it.
  void try_write(std::string frame, OnSettled settled);

  // Completes once every frame given so far has been written, or has failed with a write
  // error (a broken pipe ends the wait at once), however slowly the reader takes them. No
  // frame is written afterwards, so none is cut short when the process exits.
  boost::asio::awaitable<void> drain();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quillbox::mcp
