/*
 * Counts running calls and unwritten answer bytes under one mutex and parks at most one reader
 * until both are within their limits. Each decrement rechecks through wake_if_open. That function
 * moves the stored handler out, unlocks, and posts the handler to its own executor, so it never
 * runs under the lock or on the caller's stack.
 */
#include "mcp/stdio/read_gate.h"

#include "errors/async_result.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>

#include <utility>

namespace quillbox::mcp {

namespace asio = boost::asio;

bool ReadGate::open() const {
  // Calls must stay below their limit, but bytes may reach theirs: at 1024 running calls the gate
  // is shut, while at exactly 16 MiB unwritten it is open.
  return running_ < max_running_calls && unwritten_ <= max_unwritten_bytes;
}

void ReadGate::wake_if_open(std::unique_lock<std::mutex>& lock) {
  if (!waiter_ || !open()) return;
  auto handler = std::move(*waiter_);
  waiter_.reset();
  auto executor = std::move(waiter_executor_);
  lock.unlock();
  asio::post(executor, std::move(handler));
}

void ReadGate::call_started() {
  const std::lock_guard lock(mutex_);
  ++running_;
}

void ReadGate::call_finished() {
  std::unique_lock lock(mutex_);
  --running_;
  wake_if_open(lock);
}

void ReadGate::answers_waiting(std::size_t bytes) {
  const std::lock_guard lock(mutex_);
  unwritten_ += bytes;
}

void ReadGate::answers_written(std::size_t bytes) {
  std::unique_lock lock(mutex_);
  unwritten_ -= bytes;
  wake_if_open(lock);
}

std::size_t ReadGate::calls_running() {
  const std::lock_guard lock(mutex_);
  return running_;
}

bool ReadGate::is_open() {
  const std::lock_guard lock(mutex_);
  return open();
}

asio::awaitable<void> ReadGate::wait_open() {
  {
    const std::lock_guard lock(mutex_);
    if (open()) co_return;
  }
  co_await asio::async_initiate<decltype(as_result), void()>(
      [this](auto handler) {
        // Tracked work keeps the waiter's executor from counting as idle while the reader is
        // parked.
        auto executor = asio::prefer(asio::get_associated_executor(handler),
                                     asio::execution::outstanding_work.tracked);
        std::unique_lock lock(mutex_);
        waiter_.emplace(std::move(handler));
        waiter_executor_ = std::move(executor);
        // Opened between the first look and now.
        wake_if_open(lock);
      },
      as_result);
}

}  // namespace quillbox::mcp
