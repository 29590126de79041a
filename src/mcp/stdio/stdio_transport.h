#pragma once
// Standard input and output as a session's transport: one JSON-RPC message per line in,
// one compact message and a line feed per frame out. Standard output carries nothing but
// these frames.
//
// No worker of the runtime ever waits on a handle. Reading runs on a thread of its own,
// which reads ahead of the session up to a bound, so that lines already there are taken
// without a hand-over. An answer is written by its sender's own thread when standard output
// takes it at once; otherwise it waits for the writer thread, which writes every frame that
// is waiting in one go. Each hand-over between threads costs a wake-up.

#include "mcp/protocol/transport.h"

#include <memory>

namespace quillbox::mcp {

class StdioTransport final : public Transport {
 public:
  StdioTransport();
  ~StdioTransport() override;

  boost::asio::awaitable<std::optional<std::string>> receive() override;
  boost::asio::awaitable<Result<void>> send(RequestId id, std::string frame) override;
  void close() override;

  struct Input;
  struct Output;

 private:
  std::shared_ptr<Input> input_;
  std::shared_ptr<Output> output_;
};

}  // namespace quillbox::mcp
