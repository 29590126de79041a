#pragma once
// A read-write lock for coroutines: a coroutine that has to wait is suspended, never its
// thread. Waiters are served in order of arrival, so a steady stream of readers cannot starve
// a writer. Holders must not suspend on anything slow while they hold it.

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace quillbox::mcp {

class AsyncRwLock {
 public:
  // Holds the lock, shared or exclusive, until it is destroyed.
  class Guard {
   public:
    Guard(Guard&& other) noexcept;
    Guard& operator=(Guard&&) = delete;
    ~Guard();

   private:
    friend class AsyncRwLock;
    Guard(AsyncRwLock& lock, bool exclusive) : lock_(&lock), exclusive_(exclusive) {}

    AsyncRwLock* lock_;
    bool exclusive_;
  };

  AsyncRwLock() = default;
  AsyncRwLock(const AsyncRwLock&) = delete;
  AsyncRwLock& operator=(const AsyncRwLock&) = delete;

  boost::asio::awaitable<Guard> lock_shared();
  boost::asio::awaitable<Guard> lock();

  // The lock shared at once, or nullopt when taking it would mean waiting: a holder of it
  // alone, or a waiter ahead.
  std::optional<Guard> try_lock_shared();

 private:
  struct Waiter {
    bool exclusive;
    boost::asio::any_io_executor executor;
    boost::asio::any_completion_handler<void()> resume;
  };

  boost::asio::awaitable<void> acquire(bool exclusive);
  bool try_take(bool exclusive);  // with mutex_ held
  void release(bool exclusive);

  std::mutex mutex_;
  std::size_t readers_ = 0;
  bool writer_ = false;
  std::deque<Waiter> waiters_;
};

}  // namespace quillbox::mcp
