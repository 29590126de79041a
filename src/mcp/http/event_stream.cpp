#include "mcp/http/event_stream.h"

#include "errors/async_result.h"

#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>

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
                         std::shared_ptr<FrameChannel> frames, Ends ends,
                         std::chrono::steady_clock::duration keep_alive)
    : session_(std::move(session)), frames_(std::move(frames)), ends_(ends),
      keep_alive_(keep_alive), next_comment_(std::chrono::steady_clock::now() + keep_alive),
      timer_(executor) {
  if (ends_ == Ends::after_first_frame) head_due_ = std::chrono::steady_clock::now() + head_wait;
}

EventStream::~EventStream() {
  frames_->close();
  session_->release_stream(frames_);
}

asio::awaitable<std::optional<std::string>> EventStream::next() {
  if (ended_) co_return std::nullopt;
  // A frame that is already waiting needs no keep-alive timer.
  std::optional<std::string> waiting;
  frames_->try_receive([&waiting](boost::system::error_code error, std::string frame) {
    if (!error) waiting = std::move(frame);
  });
  if (waiting) {
    ended_ = ends_ == Ends::after_first_frame;
    co_return format_event(*waiting);
  }
  const bool head_first = head_due_ && *head_due_ < next_comment_;
  timer_.expires_at(head_first ? *head_due_ : next_comment_);
  // Both results are reported even when one operation wins, so a frame that arrives just as
  // the timer fires is still written, never lost.
  auto [order, frame_error, frame, timer_error] =
      co_await asio::experimental::make_parallel_group(frames_->async_receive(asio::deferred),
                                                       timer_.async_wait(asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), as_result);
  head_due_.reset();
  if (!frame_error) {
    ended_ = ends_ == Ends::after_first_frame;
    co_return format_event(frame);
  }
  if (!timer_error && head_first) co_return std::string();
  if (!timer_error) {
    next_comment_ = std::chrono::steady_clock::now() + keep_alive_;
    co_return std::string(keep_alive_comment);
  }
  ended_ = true;
  co_return std::nullopt;
}

}  // namespace quillbox::mcp
