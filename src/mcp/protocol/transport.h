#pragma once
// A session's byte-stream pair, seen as whole messages.

#include "errors/result.h"
#include "mcp/protocol/jsonrpc.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace quillbox::mcp {

class Transport {
 public:
  virtual ~Transport() = default;

  // The next message text, or nullopt when the input has ended.
  virtual boost::asio::awaitable<std::optional<std::string>> receive() = 0;

  // Sends one frame answering the request `id` (null for frames that answer none). Fails
  // with the write error's text when the frame could not be written.
  virtual boost::asio::awaitable<Result<void>> send(RequestId id, std::string frame) = 0;

  // A request read from this transport began running, and ended once its answer was sent: a
  // transport that stops reading while too many calls run counts them.
  virtual void call_started() {}
  virtual void call_finished() {}

  // Ends the session's side of the transport; later sends fail.
  virtual void close() = 0;
};

}  // namespace quillbox::mcp
