/*
 * Grants shared or exclusive holds to coroutines, queueing those that cannot take the lock at
 * once. A Guard releases on destruction, and release hands the lock to waiters at the front in
 * arrival order. Every resume is posted to the waiter's own executor.
 */
#include "mcp/http/async_rw_lock.h"

#include "errors/async_result.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>

#include <utility>
#include <vector>

namespace quillbox::mcp {

namespace asio = boost::asio;

AsyncRwLock::Guard::Guard(Guard&& other) noexcept
    : lock_(std::exchange(other.lock_, nullptr)), exclusive_(other.exclusive_) {}

AsyncRwLock::Guard::~Guard() {
  if (lock_) lock_->release(exclusive_);
}

asio::awaitable<AsyncRwLock::Guard> AsyncRwLock::lock_shared() {
  co_await acquire(false);
  co_return Guard(*this, false);
}

asio::awaitable<AsyncRwLock::Guard> AsyncRwLock::lock() {
  co_await acquire(true);
  co_return Guard(*this, true);
}

std::optional<AsyncRwLock::Guard> AsyncRwLock::try_lock_shared() {
  std::lock_guard guard(mutex_);
  // It refuses while anyone is queued, even if the lock is free for readers, so it cannot jump
  // ahead of a waiting writer.
  if (!waiters_.empty() || !try_take(false)) return std::nullopt;
  return Guard(*this, false);
}

bool AsyncRwLock::try_take(bool exclusive) {
  // Shared needs only that no writer holds the lock; exclusive also needs zero readers.
  const bool free = exclusive ? !writer_ && readers_ == 0 : !writer_;
  if (!free) return false;
  if (exclusive) {
    writer_ = true;
  } else {
    ++readers_;
  }
  return true;
}

asio::awaitable<void> AsyncRwLock::acquire(bool exclusive) {
  {
    std::lock_guard guard(mutex_);
    // Fast path: nobody is queued and the lock is free, so the coroutine continues without
    // suspending.
    if (waiters_.empty() && try_take(exclusive)) co_return;
  }
  co_await asio::async_initiate<decltype(as_result), void()>(
      [this, exclusive](auto handler) {
        asio::any_io_executor executor = asio::get_associated_executor(handler);
        std::unique_lock guard(mutex_);
        // Released between the first look and now: take it, but resume through the executor.
        if (waiters_.empty() && try_take(exclusive)) {
          guard.unlock();
          // The handler is posted rather than called here, so the coroutine does not resume inside
          // the initiation.
          asio::post(executor, std::move(handler));
          return;
        }
        waiters_.push_back(Waiter{exclusive, std::move(executor), std::move(handler)});
      },
      as_result);
}

void AsyncRwLock::release(bool exclusive) {
  std::vector<Waiter> granted;
  {
    std::lock_guard guard(mutex_);
    if (exclusive) {
      writer_ = false;
    } else {
      --readers_;
    }
    // Grants run from the front while compatible. For example, a writer releasing with queue [R,
    // R, W, R] grants both Rs and stops at W, so the last R stays behind it.
    while (!waiters_.empty() && try_take(waiters_.front().exclusive)) {
      granted.push_back(std::move(waiters_.front()));
      waiters_.pop_front();
    }
  }
  // Resumed after the mutex is released, each on its own executor, so no resumed coroutine runs
  // with the lock's mutex held.
  for (auto& waiter : granted) {
    asio::post(waiter.executor,
               [resume = std::move(waiter.resume)]() mutable { std::move(resume)(); });
  }
}

}  // namespace quillbox::mcp
