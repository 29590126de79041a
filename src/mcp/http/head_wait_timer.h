#pragma once
// One timer per worker for the head waits of its event streams, the waits of `head_wait` for a
// stream's answer before its head goes out alone. Every such wait lasts as long, so they come
// due about in the order they began: the timer is armed for the oldest and, when it fires, ends
// each wait that is due and is armed again for the next one. A wait that ends otherwise (its
// answer came in time) only leaves the list and leaves the timer be, so that a worker whose
// answers come in time arms its timer about once per head_wait, never once per request.
//
// Safe from any thread. A wait that comes due is ended through FrameQueue::time_out, which a
// frame that arrives at that very moment either beats or finds the wait ended and stays queued
// for the stream's next piece: it is never lost.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/intrusive/list.hpp>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace quillbox::mcp {

class FrameQueue;

class HeadWaitTimer final : public boost::asio::execution_context::service {
 public:
  static boost::asio::execution_context::id id;

  explicit HeadWaitTimer(boost::asio::execution_context& context);

  // One stream's head wait, kept by the stream and set by its queue: listed from `add` until it
  // comes due or is removed, whichever is first.
  struct Wait : boost::intrusive::list_base_hook<> {
    std::chrono::steady_clock::time_point due;
    FrameQueue* frames = nullptr;
    std::uint64_t generation = 0;
  };

  // The timer of the worker that runs `executor`.
  static HeadWaitTimer& of(const boost::asio::any_io_executor& executor);

  // Lists `wait`, which is not listed, to end at its due time; the timer runs on `executor`.
  void add(Wait& wait, const boost::asio::any_io_executor& executor);

  // Takes `wait` off the list when it is still there.
  void remove(Wait& wait);

 private:
  void shutdown() override;
  // With mutex_ held: arms the timer for the oldest wait, unless it is armed for that already.
  void arm_for_oldest();
  // The timer's wake of arming number `arming`; an older one is stale.
  void fire(std::uint64_t arming);

  std::mutex mutex_;
  // Oldest due time first.
  boost::intrusive::list<Wait> waits_;
  std::optional<boost::asio::steady_timer> timer_;
  std::optional<std::chrono::steady_clock::time_point> armed_for_;
  std::uint64_t arming_ = 0;
};

}  // namespace quillbox::mcp
