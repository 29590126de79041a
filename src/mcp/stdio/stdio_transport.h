#pragma once
// Standard input and output as a session's transport: one JSON-RPC message per line in,
// one compact message and a line feed per frame out. Standard output carries nothing but
// these frames. Each line is decoded as it is taken from the input.
//
// Lines are read on the session's own thread; a lone answer leaves from its sender's own
// thread whenever the handle allows it, and answers ready together leave in one write (see
// StdinReader and StdoutWriter). Input is not read
// further while the read gate is closed: too many answers waiting to be written, or too many
// calls running. A line longer than the framer keeps is answered as a bad line here, and the
// session goes on. When the session ends, `drain` holds the process until the answers it
// produced have reached standard output.

#include "mcp/protocol/transport.h"

#include <boost/asio/any_io_executor.hpp>

#include <memory>

namespace quillbox::mcp {

class StdioTransport final : public Transport {
 public:
  explicit StdioTransport(const boost::asio::any_io_executor& executor);
  ~StdioTransport() override;

  boost::asio::awaitable<bool> receive(Incoming& into) override;
  boost::asio::awaitable<Result<void>> send(RequestId id, std::string frame) override;
  // Never refuses: the writer settles the frame at once, or queues it to be written as
  // send's would be.
  bool try_send(const RequestId& id, std::string& frame) override;
  void call_started() override;
  void call_finished() override;
  void close() override;

  // Once the session has ended: completes when every answer handed over so far has been
  // written, or standard output has failed. Answers of calls still running are dropped.
  boost::asio::awaitable<void> drain();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quillbox::mcp
