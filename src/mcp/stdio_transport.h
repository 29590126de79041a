#pragma once
// Standard input and output as a session's transport: one JSON-RPC message per line in,
// one compact message and a line feed per frame out. Reading and writing each run on a
// thread of their own; standard output carries nothing but these frames.

#include "mcp/line_framer.h"
#include "mcp/transport.h"

#include <boost/asio/thread_pool.hpp>

namespace quillbox::mcp {

class StdioTransport final : public Transport {
 public:
  StdioTransport();
  ~StdioTransport() override;

  boost::asio::awaitable<std::optional<std::string>> receive() override;
  boost::asio::awaitable<std::optional<std::string>> send(RequestId id, std::string frame) override;
  void close() override;

 private:
  std::optional<std::string> read_line();

  LineFramer framer_;
  bool input_ended_ = false;
  boost::asio::thread_pool reader_{1};
  boost::asio::thread_pool writer_{1};
};

}  // namespace quillbox::mcp
