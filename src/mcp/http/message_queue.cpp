#include "mcp/http/message_queue.h"

#include "errors/async_result.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include <tuple>
#include <utility>

namespace quillbox::mcp {
namespace {

namespace asio = boost::asio;

template <typename Handler, typename Value>
void resume_later(const asio::any_io_executor& executor, Handler handler, Value value) {
  asio::post(executor, [resume = std::move(handler), value = std::move(value)]() mutable {
    std::move(resume)(std::move(value));
  });
}

}  // namespace

// A receiver on the sender's own thread takes the message then and there, which spares the
// message a trip through the worker's queue: the session's answer is then often ready before
// the stream that waits for it looks.
// The receiver is suspended until it is resumed: its room can take the message beforehand, on
// any thread, so the message moves once and the resumption carries nothing but the outcome.
void MessageQueue::hand_over(Receiver receiver, ClientMessage& message) {
  receiver.into->message = std::move(message);
  receiver.into->blank = false;
  asio::dispatch(receiver.executor,
                 [resume = std::move(receiver.resume)]() mutable { std::move(resume)(true); });
}

bool MessageQueue::send_now(ClientMessage& message, bool& accepted,
                            std::optional<Receiver>& waiting) {
  accepted = !closed_;
  if (closed_) return true;
  if (!receivers_.empty()) {
    waiting.emplace(std::move(receivers_.front()));
    receivers_.pop_front();
    return true;
  }
  if (messages_.size() >= capacity_) return false;
  messages_.push_back(std::move(message));
  return true;
}

bool MessageQueue::receive_now(Incoming& into, bool& received) {
  received = false;
  if (closed_) return true;
  if (messages_.empty()) return false;
  into.message = std::move(messages_.front());
  into.blank = false;
  received = true;
  messages_.pop_front();
  if (!senders_.empty()) {
    auto sender = std::move(senders_.front());
    senders_.pop_front();
    messages_.push_back(std::move(sender.message));
    resume_later(sender.executor, std::move(sender.resume), true);
  }
  return true;
}

// A send or receive that can end at once does so without suspending: every suspension is a
// round trip through the runtime's shared queue.
std::optional<bool> MessageQueue::try_send(ClientMessage& message) {
  std::unique_lock guard(mutex_);
  bool accepted = false;
  std::optional<Receiver> waiting;
  if (!send_now(message, accepted, waiting)) return std::nullopt;
  guard.unlock();
  if (waiting) hand_over(std::move(*waiting), message);
  return accepted;
}

asio::awaitable<bool> MessageQueue::send(ClientMessage message) {
  if (const auto sent = try_send(message)) co_return *sent;
  co_return std::get<0>(co_await asio::async_initiate<decltype(as_result), void(bool)>(
      [this, &message](auto handler) {
        asio::any_io_executor executor = asio::get_associated_executor(handler);
        std::unique_lock guard(mutex_);
        // The queue changed between the first look and now: end it, through the executor.
        bool accepted = false;
        if (std::optional<Receiver> waiting; send_now(message, accepted, waiting)) {
          guard.unlock();
          if (waiting) hand_over(std::move(*waiting), message);
          resume_later(executor, std::move(handler), accepted);
          return;
        }
        senders_.push_back(Sender{std::move(message), std::move(executor), std::move(handler)});
      },
      as_result));
}

asio::awaitable<bool> MessageQueue::receive(Incoming& into) {
  {
    std::lock_guard guard(mutex_);
    if (bool received = false; receive_now(into, received)) co_return received;
  }
  co_return std::get<0>(co_await asio::async_initiate<decltype(as_result), void(bool)>(
      [this, &into](auto handler) {
        asio::any_io_executor executor = asio::get_associated_executor(handler);
        std::lock_guard guard(mutex_);
        if (bool received = false; receive_now(into, received)) {
          resume_later(executor, std::move(handler), received);
          return;
        }
        receivers_.push_back(Receiver{std::move(executor), &into, std::move(handler)});
      },
      as_result));
}

void MessageQueue::close() {
  std::deque<Sender> senders;
  std::deque<Receiver> receivers;
  {
    std::lock_guard guard(mutex_);
    closed_ = true;
    messages_.clear();
    senders.swap(senders_);
    receivers.swap(receivers_);
  }
  for (auto& sender : senders)
    resume_later(sender.executor, std::move(sender.resume), false);
  for (auto& receiver : receivers)
    resume_later(receiver.executor, std::move(receiver.resume), false);
}

}  // namespace quillbox::mcp
