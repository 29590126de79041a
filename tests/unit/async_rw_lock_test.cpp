#include "mcp/http/async_rw_lock.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillbox::mcp {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

TEST(AsyncRwLock, ReadersShareAndWaitersAreServedInOrderOfArrival) {
  asio::io_context io;
  AsyncRwLock lock;
  std::vector<std::string> events;
  auto hold = [&](std::string name, bool exclusive, std::chrono::milliseconds arrive,
                  std::chrono::milliseconds keep) -> asio::awaitable<void> {
    co_await sleep_for(arrive);
    auto guard = exclusive ? co_await lock.lock() : co_await lock.lock_shared();
    events.push_back(name + " in");
    co_await sleep_for(keep);
    events.push_back(name + " out");
  };
  // A and B read at once; W must wait for both; C, a reader that comes while W waits, must
  // not overtake it.
  asio::co_spawn(io, hold("A", false, 0ms, 150ms), asio::detached);
  asio::co_spawn(io, hold("B", false, 25ms, 50ms), asio::detached);
  asio::co_spawn(io, hold("W", true, 50ms, 50ms), asio::detached);
  asio::co_spawn(io, hold("C", false, 100ms, 25ms), asio::detached);
  io.run();
  EXPECT_EQ(events, (std::vector<std::string>{"A in", "B in", "B out", "A out", "W in", "W out",
                                              "C in", "C out"}));
}

TEST(AsyncRwLock, WritersExcludeEachOtherAndReadersAcrossThreads) {
  AsyncRwLock lock;
  int counter = 0;
  std::atomic<int> writing{0};
  std::atomic<bool> overlapped{false};
  auto writer = [&]() -> asio::awaitable<void> {
    for (int i = 0; i < 200; ++i) {
      auto guard = co_await lock.lock();
      if (writing.fetch_add(1) != 0) overlapped = true;
      const int seen = counter;
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
      counter = seen + 1;
      writing.fetch_sub(1);
    }
  };
  auto reader = [&]() -> asio::awaitable<void> {
    for (int i = 0; i < 200; ++i) {
      auto guard = co_await lock.lock_shared();
      if (writing.load() != 0) overlapped = true;
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    }
  };
  asio::io_context io;
  std::vector<std::future<void>> tasks;
  for (int i = 0; i < 4; ++i) {
    tasks.push_back(asio::co_spawn(io, writer(), asio::use_future));
    tasks.push_back(asio::co_spawn(io, reader(), asio::use_future));
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&io] { io.run(); });
  for (auto& thread : threads)
    thread.join();
  for (auto& task : tasks)
    task.get();
  const int total = counter;
  EXPECT_EQ(total, 800);
  EXPECT_FALSE(overlapped.load());
}

TEST(AsyncRwLock, SharingAtOnceNeverOvertakesAWriterThatHoldsTheLockOrWaitsForIt) {
  asio::io_context io;
  AsyncRwLock lock;
  auto reader = lock.try_lock_shared();
  ASSERT_TRUE(reader);
  EXPECT_TRUE(lock.try_lock_shared()) << "readers share";
  std::optional<AsyncRwLock::Guard> writer;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { writer.emplace(co_await lock.lock()); }, asio::detached);
  io.poll();
  EXPECT_FALSE(writer);
  EXPECT_FALSE(lock.try_lock_shared()) << "a writer waits";
  reader.reset();
  io.poll();
  ASSERT_TRUE(writer);
  EXPECT_FALSE(lock.try_lock_shared()) << "a writer holds it";
  writer.reset();
  EXPECT_TRUE(lock.try_lock_shared());
}

}  // namespace
}  // namespace quillbox::mcp
