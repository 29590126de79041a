#include "mcp/http/frame_queue.h"

#include "errors/async_result.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include <utility>

namespace quillbox::mcp {
namespace {

namespace asio = boost::asio;

template <typename Handler>
void resume_later(const asio::any_io_executor& executor, Handler handler, FrameQueue::Wake wake) {
  asio::post(executor, [resume = std::move(handler), wake = std::move(wake)]() mutable {
    std::move(resume)(std::move(wake));
  });
}

}  // namespace

bool FrameQueue::push(std::string frame) {
  std::unique_lock guard(mutex_);
  if (closed_) return false;
  if (!waiter_) {
    frames_.push_back(std::move(frame));
    return true;
  }
  auto waiter = std::move(*waiter_);
  waiter_.reset();
  guard.unlock();
  // On the stream's own thread, the stream writes the frame then and there: it spares the frame a
  // trip through the worker's queue.
  asio::dispatch(waiter.executor, [resume = std::move(waiter.resume),
                                   wake = Wake{Wake::Why::frame, std::move(frame)}]() mutable {
    std::move(resume)(std::move(wake));
  });
  return true;
}

std::optional<std::string> FrameQueue::try_pop() {
  std::lock_guard guard(mutex_);
  if (closed_ || frames_.empty()) return std::nullopt;
  auto frame = std::move(frames_.front());
  frames_.erase(frames_.begin());
  return frame;
}

template <typename Arm>
asio::awaitable<std::tuple<FrameQueue::Wake>> FrameQueue::wait_armed(Arm arm) {
  return asio::async_initiate<decltype(as_result), void(Wake)>(
      [this, arm = std::move(arm)](auto handler) mutable {
        asio::any_io_executor executor = asio::get_associated_executor(handler);
        std::unique_lock guard(mutex_);
        if (closed_ || !frames_.empty()) {
          Wake wake{Wake::Why::closed, {}};
          if (!closed_) {
            wake = Wake{Wake::Why::frame, std::move(frames_.front())};
            frames_.erase(frames_.begin());
          }
          guard.unlock();
          resume_later(executor, std::move(handler), std::move(wake));
          return;
        }
        const auto generation = ++generation_;
        arm(generation, executor);
        waiter_.emplace(Waiter{generation, std::move(executor), std::move(handler)});
      },
      as_result);
}

// The timer's wake goes only to the wait that armed it: a later wait has a later generation.
// The timer is armed with the lock held, as a pushed frame cannot end the wait before it.
asio::awaitable<std::tuple<FrameQueue::Wake>> FrameQueue::wait(asio::steady_timer& timer) {
  return wait_armed([this, &timer](std::uint64_t generation, const asio::any_io_executor&) {
    timer.async_wait([self = shared_from_this(), generation](boost::system::error_code error) {
      if (!error) self->time_out(generation);
    });
  });
}

// Listed with the lock held: the stream, woken, takes the wait off the list again, which must
// not come before it went on.
asio::awaitable<std::tuple<FrameQueue::Wake>> FrameQueue::wait(HeadWaitTimer& timer,
                                                               HeadWaitTimer::Wait& wait) {
  return wait_armed(
      [this, &timer, &wait](std::uint64_t generation, const asio::any_io_executor& executor) {
        wait.frames = this;
        wait.generation = generation;
        timer.add(wait, executor);
      });
}

void FrameQueue::time_out(std::uint64_t generation) {
  std::unique_lock guard(mutex_);
  if (!waiter_ || waiter_->generation != generation) return;
  auto waiter = std::move(*waiter_);
  waiter_.reset();
  guard.unlock();
  resume_later(waiter.executor, std::move(waiter.resume), Wake{Wake::Why::timer, {}});
}

void FrameQueue::close() {
  std::optional<Waiter> waiter;
  {
    std::lock_guard guard(mutex_);
    closed_ = true;
    frames_.clear();
    waiter.swap(waiter_);
  }
  if (waiter)
    resume_later(waiter->executor, std::move(waiter->resume), Wake{Wake::Why::closed, {}});
}

}  // namespace quillbox::mcp
