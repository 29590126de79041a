#pragma once
// A session's byte-stream pair, seen as whole messages: decoded once as they come in, framed
// as they go out; and, for a transport whose session can close while its calls run, the tie
// through which it ends them.

#include "errors/result.h"
#include "mcp/protocol/client_message.h"
#include "mcp/protocol/jsonrpc.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include <memory>
#include <string>

namespace quillbox::mcp {

// One message as the transport read it, decoded; one that does not decode is a DecodeError.
struct Incoming {
  ClientMessage message;
  // A line of nothing but blanks, tabs and carriage returns, which does not decode: the
  // session loop skips it, while the handshake takes it for the bad line it is.
  bool blank = false;
};

// A tool call's tie to its transport. The call's task is spawned bound to `slot()`, and the
// transport emits on it, through the task's executor, to end the call when the session closes.
// `start` and `finish` are called on that executor, as the call starts and once it has ended
// however it ended; a call whose `start` is false does not run. A tied call that ends without
// an outcome (ended, failed, or not run) answers nobody who could still read it: it is answered
// as its session's end.
class CallTie {
 public:
  virtual ~CallTie() = default;
  virtual boost::asio::cancellation_slot slot() = 0;
  virtual bool start() = 0;
  virtual void finish() = 0;
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Puts the next message into `into`, which the caller keeps until the receive has ended, so
  // that a message is moved once on its way from the transport; false, with `into` as it was,
  // when the input has ended.
  virtual boost::asio::awaitable<bool> receive(Incoming& into) = 0;

  // Sends one frame answering the request `id` (null for frames that answer none). Fails
  // with the write error's text when the frame could not be written.
  virtual boost::asio::awaitable<Result<void>> send(RequestId id, std::string frame) = 0;

  // As send of a request's answer and then call_finished, for a transport that can take the
  // frame without its sender waiting: true when it took it, and then, once the frame is written
  // or has failed (at once or later), logs the failure as send_frame does and counts the call
  // finished; false when it cannot, the frame then still the caller's, for send. A session
  // answers what it can at once through it without a task of its own.
  virtual bool try_send(const RequestId& /*id*/, std::string& /*frame*/) { return false; }

  // A request read from this transport began running, and ended once its answer was sent: a
  // transport that stops reading while too many calls run counts them.
  virtual void call_started() {}
  virtual void call_finished() {}

  // The tie of a tool call about to run on `executor`, which runs one step at a time; null for
  // a transport that never ends its calls.
  virtual std::shared_ptr<CallTie> tie_call(const boost::asio::any_io_executor& /*executor*/) {
    return nullptr;
  }

  // Ends the session's side of the transport; later sends fail.
  virtual void close() = 0;
};

}  // namespace quillbox::mcp
