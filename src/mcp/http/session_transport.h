#pragma once
// One session's transport over streamable HTTP. POST requests hand messages in, decoded,
// through a bounded queue; each answer the session sends goes to the event stream that waits for
// the request it answers. Closing it ends the session's input, every stream still open and every
// call still running; answers sent after that go nowhere, and every later message or stream
// is refused as the session's end. It keeps the time of its last activity, for the expiry of
// idle sessions.

#include "errors/async_result.h"
#include "errors/result.h"
#include "mcp/http/frame_queue.h"
#include "mcp/http/message_queue.h"
#include "mcp/http/session_calls.h"
#include "mcp/protocol/transport.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillbox::mcp {

class HttpSessionTransport final : public Transport {
 public:
  // The session runs on `home`, when it is given.
  explicit HttpSessionTransport(std::size_t queue_capacity, boost::asio::any_io_executor home = {});

  // The executor the session runs on; empty when it was not given.
  const boost::asio::any_io_executor& home() const { return home_; }

  // Hands one message to the session, waiting while its queue is full. False when the session
  // has ended, before or while the message waited.
  boost::asio::awaitable<bool> deliver(ClientMessage message);

  // As deliver, without waiting: nullopt while the queue is full, and the message is then still
  // the caller's, for deliver.
  std::optional<bool> try_deliver(ClientMessage& message);

  // Opens the stream that receives the answer to request `id`. Open it before the request is
  // delivered, so that the answer cannot arrive first. Null once the session has ended.
  std::shared_ptr<FrameQueue> open_answer_stream(const RequestId& id);

  // Opens a stream for messages that answer no request of the client's. Null once the session
  // has ended.
  std::shared_ptr<FrameQueue> open_standalone_stream();

  // Forgets a stream whose HTTP answer has ended.
  void release_stream(const std::shared_ptr<FrameQueue>& stream);

  // Since when nothing has happened: no stream open, no call running, no message in or out.
  // Nullopt while something is.
  std::optional<std::chrono::steady_clock::time_point> idle_since() const;

  // Closes the session on its client's behalf (a DELETE, or the expiry of an idle session).
  // False when it had ended already, however it ended: the client's request then finds none.
  bool close_for_client();

  // True once close_for_client closed it: the session did not end on its own.
  bool closed_for_client() const;

  boost::asio::awaitable<bool> receive(Incoming& into) override;
  boost::asio::awaitable<Result<void>> send(RequestId id, std::string frame) override;
  // Never refuses: a frame goes into its stream's queue.
  bool try_send(const RequestId& id, std::string& frame) override;
  // Tied to the session's calls, which closing it cancels.
  std::shared_ptr<CallTie> tie_call(const boost::asio::any_io_executor& executor) override;
  void close() override;

 private:
  std::shared_ptr<FrameQueue> open_stream(std::string key);
  // The frame, into the stream that waits for the answer to `id`.
  Result<void> push_answer(const RequestId& id, std::string& frame);
  // Closes it once; false when it was closed already.
  bool close_once(bool for_client);
  void touch();  // with mutex_ held

  const boost::asio::any_io_executor home_;
  MessageQueue inbound_;
  std::shared_ptr<SessionCalls> calls_ = std::make_shared<SessionCalls>();
  mutable std::mutex mutex_;
  bool closed_ = false;
  bool closed_for_client_ = false;
  // Event streams whose HTTP answer is still being written, answered or not.
  std::size_t open_streams_ = 0;
  std::chrono::steady_clock::time_point last_activity_ = std::chrono::steady_clock::now();
  // Open streams by the compact JSON of the request id they wait for; standalone streams
  // under the empty key, which no id has. Streams of one id are answered oldest first.
  std::multimap<std::string, std::shared_ptr<FrameQueue>> streams_;
};

}  // namespace quillbox::mcp
