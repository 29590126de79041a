#include "mcp/http/event_stream.h"

namespace quillbox::mcp {

namespace asio = boost::asio;

std::string format_event(std::string_view frame) {
  std::string event = "data: ";
  event += frame;
  event += "\n\n";
  return event;
}

EventStream::EventStream(asio::any_io_executor executor,
                         std::shared_ptr<HttpSessionTransport> session,
                         std::shared_ptr<FrameQueue> frames, Ends ends,
                         std::chrono::steady_clock::duration keep_alive)
    : executor_(std::move(executor)), session_(std::move(session)), frames_(std::move(frames)),
      ends_(ends), keep_alive_(keep_alive),
      next_comment_(std::chrono::steady_clock::now() + keep_alive) {
  if (ends_ == Ends::after_first_frame) head_due_ = std::chrono::steady_clock::now() + head_wait;
}

// First of all, for a stream destroyed while it waits for its head: the worker's timer may be
// ending that wait from another thread.
EventStream::~EventStream() {
  if (head_timer_) head_timer_->remove(head_wait_);
  frames_->close();
  session_->release_stream(frames_);
}

asio::awaitable<std::optional<std::string>> EventStream::next() {
  if (ended_) co_return std::nullopt;
  // A frame that is already waiting needs no keep-alive timer.
  if (auto waiting = frames_->try_pop()) {
    ended_ = ends_ == Ends::after_first_frame;
    co_return format_event(*waiting);
  }
  const bool head_first = head_due_ && *head_due_ < next_comment_;
  // A frame that arrives just as the timer fires stays queued for the next piece, never lost.
  auto [wake] = head_first ? co_await wait_for_head() : co_await wait_for_comment();
  head_due_.reset();
  switch (wake.why) {
  case FrameQueue::Wake::Why::frame:
    ended_ = ends_ == Ends::after_first_frame;
    co_return format_event(wake.frame);
  case FrameQueue::Wake::Why::timer:
    if (head_first) co_return std::string();
    next_comment_ = std::chrono::steady_clock::now() + keep_alive_;
    co_return std::string(keep_alive_comment);
  case FrameQueue::Wake::Why::closed:
    break;
  }
  ended_ = true;
  co_return std::nullopt;
}

asio::awaitable<std::tuple<FrameQueue::Wake>> EventStream::wait_for_head() {
  head_timer_ = &HeadWaitTimer::of(executor_);
  head_wait_.due = *head_due_;
  auto woken = co_await frames_->wait(*head_timer_, head_wait_);
  head_timer_->remove(head_wait_);
  head_timer_ = nullptr;
  co_return woken;
}

asio::awaitable<std::tuple<FrameQueue::Wake>> EventStream::wait_for_comment() {
  if (!timer_) timer_.emplace(executor_);
  timer_->expires_at(next_comment_);
  auto woken = co_await frames_->wait(*timer_);
  timer_->cancel();
  co_return woken;
}

}  // namespace quillbox::mcp
