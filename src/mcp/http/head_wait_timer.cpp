#include "mcp/http/head_wait_timer.h"

#include "mcp/http/frame_queue.h"

#include <boost/asio/execution/context.hpp>
#include <boost/asio/query.hpp>

#include <memory>

namespace quillbox::mcp {

namespace asio = boost::asio;

asio::execution_context::id HeadWaitTimer::id;

HeadWaitTimer::HeadWaitTimer(asio::execution_context& context)
    : asio::execution_context::service(context) {}

HeadWaitTimer& HeadWaitTimer::of(const asio::any_io_executor& executor) {
  return asio::use_service<HeadWaitTimer>(asio::query(executor, asio::execution::context));
}

// A wait that begins after a later one (its stream was made earlier, then waited for room in the
// session's queue) goes in front of it: the list stays in order of due time.
void HeadWaitTimer::add(Wait& wait, const asio::any_io_executor& executor) {
  std::lock_guard guard(mutex_);
  auto place = waits_.end();
  while (place != waits_.begin() && std::prev(place)->due > wait.due)
    --place;
  waits_.insert(place, wait);
  if (!timer_) timer_.emplace(executor);
  arm_for_oldest();
}

void HeadWaitTimer::remove(Wait& wait) {
  std::lock_guard guard(mutex_);
  if (wait.is_linked()) waits_.erase(waits_.iterator_to(wait));
}

void HeadWaitTimer::arm_for_oldest() {
  if (waits_.empty() || !timer_) return;
  const auto due = waits_.front().due;
  if (armed_for_ && *armed_for_ <= due) return;
  armed_for_ = due;
  timer_->expires_at(due);
  timer_->async_wait([this, arming = ++arming_](boost::system::error_code) { fire(arming); });
}

// Each due wait is ended with the lock released: its queue's lock is taken inside a stream's
// `add`, so it must never be taken inside this one.
void HeadWaitTimer::fire(std::uint64_t arming) {
  std::unique_lock guard(mutex_);
  if (arming != arming_) return;
  armed_for_.reset();
  const auto now = std::chrono::steady_clock::now();
  while (!waits_.empty() && waits_.front().due <= now) {
    auto& wait = waits_.front();
    waits_.pop_front();
    const auto frames = wait.frames->shared_from_this();
    const auto generation = wait.generation;
    guard.unlock();
    frames->time_out(generation);
    guard.lock();
  }
  arm_for_oldest();
}

void HeadWaitTimer::shutdown() {
  std::lock_guard guard(mutex_);
  waits_.clear();
  timer_.reset();
  armed_for_.reset();
}

}  // namespace quillbox::mcp
