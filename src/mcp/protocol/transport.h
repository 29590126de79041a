#pragma once
// A session's byte-stream pair, seen as whole messages: decoded once as they come in, framed
// as they go out.

#include "errors/result.h"
#include "mcp/protocol/client_message.h"
#include "mcp/protocol/jsonrpc.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace quillbox::mcp {

// One message as the transport read it, decoded; one that does not decode is a DecodeError.
struct Incoming {
  ClientMessage message;
  // A line of nothing but blanks, tabs and carriage returns, which does not decode: the
  // session loop skips it, while the handshake takes it for the bad line it is.
  bool blank = false;
};

class Transport {
 public:
  virtual ~Transport() = default;

  // The next message, or nullopt when the input has ended.
  virtual boost::asio::awaitable<std::optional<Incoming>> receive() = 0;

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
