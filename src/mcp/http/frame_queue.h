#pragma once
// The frames on their way to one event stream: pushed from the session's executor, taken on the
// connection's. A stream that finds none waits for the next frame, for the queue's closing or for
// a timer of its own, whichever comes first, and is resumed once, through its own executor (inside
// the push, once the lock is released, when the pusher runs there already): a frame pushed while
// it waits is handed to it then and there, so that a closing that follows cannot take the frame
// back. Closing drops the frames still queued and refuses later ones.
//
// Each stream carries at most one frame, the answer to its request (a session sends nothing that
// answers no request), so the queue needs no bound of its own.

#include "mcp/http/head_wait_timer.h"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace quillbox::mcp {

class FrameQueue : public std::enable_shared_from_this<FrameQueue> {
 public:
  struct Wake {
    enum class Why { frame, closed, timer } why;
    std::string frame;  // the frame, when one woke the stream
  };

  // False once the queue has closed: the frame went nowhere.
  bool push(std::string frame);

  // The oldest frame, taken at once; nullopt when none waits or the queue has closed.
  std::optional<std::string> try_pop();

  // Waits as above; `timer` has its expiry set, and is cancelled by the caller once woken by
  // anything else. A stream waits for one wake at a time.
  boost::asio::awaitable<std::tuple<Wake>> wait(boost::asio::steady_timer& timer);

  // Waits as above, with `wait` (its due time set, not listed) listed in the worker's `timer`
  // for the timer's wake; the caller removes it from there once woken.
  boost::asio::awaitable<std::tuple<Wake>> wait(HeadWaitTimer& timer, HeadWaitTimer::Wait& wait);

  // Ends the wait of `generation` with the timer's wake, unless something else ended it first.
  void time_out(std::uint64_t generation);

  void close();

 private:
  struct Waiter {
    std::uint64_t generation;
    boost::asio::any_io_executor executor;
    boost::asio::any_completion_handler<void(Wake)> resume;
  };

  // Waits as above; `arm(generation)` is called once the stream waits, with the lock held, to
  // arm what calls time_out(generation) when the wait's time is up.
  template <typename Arm> boost::asio::awaitable<std::tuple<Wake>> wait_armed(Arm arm);

  std::mutex mutex_;
  bool closed_ = false;
  // A vector, not a deque: a deque allocates on construction, once per stream, and a stream
  // holds one frame at most.
  std::vector<std::string> frames_;
  std::optional<Waiter> waiter_;
  std::uint64_t generation_ = 0;
};

}  // namespace quillbox::mcp
