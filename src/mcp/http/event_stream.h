#pragma once
// The body of one server-sent event stream, produced piece by piece: every frame from the
// session as one event, and a comment at each keep-alive interval so that idle connections
// stay open. The stream ends when its session closes it, or after the first frame when it
// carries the answer to one request; such a stream gives an empty piece once `head_wait` has
// passed without its frame, so that its head is not held back longer. That wait is timed by its
// worker's HeadWaitTimer; the keep-alive waits by a timer of the stream's own, made only once a
// stream needs one.

#include "http_server/body_source.h"
#include "mcp/http/session_transport.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace quillbox::mcp {

inline constexpr std::string_view keep_alive_comment = ":\n\n";

// How long the answer to a request is waited for before the stream's head goes out alone: a call
// answered sooner leaves in one write with its head, a slow one shows its client the head soon.
inline constexpr auto head_wait = std::chrono::milliseconds(10);

// One event whose data is the frame, which holds no line feed.
std::string format_event(std::string_view frame);

class EventStream final : public http_server::BodySource {
 public:
  enum class Ends { after_first_frame, when_closed };

  EventStream(boost::asio::any_io_executor executor, std::shared_ptr<HttpSessionTransport> session,
              std::shared_ptr<FrameQueue> frames, Ends ends,
              std::chrono::steady_clock::duration keep_alive);
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  boost::asio::awaitable<std::optional<std::string>> next() override;
  bool ended() const override { return ended_; }

 private:
  boost::asio::awaitable<std::tuple<FrameQueue::Wake>> wait_for_head();
  boost::asio::awaitable<std::tuple<FrameQueue::Wake>> wait_for_comment();

  boost::asio::any_io_executor executor_;
  std::shared_ptr<HttpSessionTransport> session_;
  std::shared_ptr<FrameQueue> frames_;
  Ends ends_;
  bool ended_ = false;
  // Until the first piece has been given, for a stream that ends after its first frame.
  std::optional<std::chrono::steady_clock::time_point> head_due_;
  std::chrono::steady_clock::duration keep_alive_;
  std::chrono::steady_clock::time_point next_comment_;
  std::optional<boost::asio::steady_timer> timer_;
  HeadWaitTimer::Wait head_wait_;
  // Set while the stream waits for its head.
  HeadWaitTimer* head_timer_ = nullptr;
};

}  // namespace quillbox::mcp
