#pragma once
// A bounded queue of decoded client messages between coroutines on any threads. A sender waits
// while the queue is full and a receiver while it is empty. Closing it ends every wait at once (a
// waiting sender's message is refused, a waiting receiver gets none), refuses every later message
// and drops the messages still queued. A receiver that a send releases on the receiver's own
// thread resumes inside that send, once the queue's lock is released; any other waiter resumes
// through its own executor, never inside the call that released it.
//
//   MessageQueue queue(16);
//   if (!co_await queue.send(std::move(message))) ...      // closed: the message went nowhere
//   while (co_await queue.receive(incoming)) ...

#include "mcp/protocol/client_message.h"
#include "mcp/protocol/transport.h"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace quillbox::mcp {

class MessageQueue {
 public:
  explicit MessageQueue(std::size_t capacity) : capacity_(capacity) {}
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // False when the queue has closed, before the message went in or while it waited for room.
  boost::asio::awaitable<bool> send(ClientMessage message);

  // As send, without waiting: nullopt when the queue is full, and the message is still the
  // caller's.
  std::optional<bool> try_send(ClientMessage& message);

  // Puts the oldest message into `into`, as the session's transport hands it on; false once the
  // queue has closed. A message that finds its receiver waiting is moved into `into` once.
  boost::asio::awaitable<bool> receive(Incoming& into);

  void close();

 private:
  struct Sender {
    ClientMessage message;
    boost::asio::any_io_executor executor;
    boost::asio::any_completion_handler<void(bool)> resume;
  };
  struct Receiver {
    boost::asio::any_io_executor executor;
    Incoming* into;
    boost::asio::any_completion_handler<void(bool)> resume;
  };

  // Resumes `receiver` with `message`, with no lock held.
  static void hand_over(Receiver receiver, ClientMessage& message);
  // With mutex_ held: true when the send ends now, `accepted` telling whether the message went
  // in, and `waiting` the receiver that is to take it, once the lock is released; false when it
  // has to wait for room.
  bool send_now(ClientMessage& message, bool& accepted, std::optional<Receiver>& waiting);
  // With mutex_ held: true when the receive ends now, `received` telling whether a message went
  // into `into`; false when it has to wait for a message.
  bool receive_now(Incoming& into, bool& received);

  std::size_t capacity_;
  std::mutex mutex_;
  bool closed_ = false;
  std::deque<ClientMessage> messages_;
  // Only one side ever waits: senders while the queue is full, receivers while it is empty.
  std::deque<Sender> senders_;
  std::deque<Receiver> receivers_;
};

}  // namespace quillbox::mcp
