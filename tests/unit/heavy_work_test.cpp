/*
 * Checks that tools::run_heavy runs its function on the executor it is given and resumes the
 * awaiting coroutine on the caller's executor. It also checks that the caller's strand is free to
 * run other handlers while the work runs.
 */
#include "tools/heavy_work.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace quillbox {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(HeavyWork, RunsOnTheHeavyExecutorAndResumesTheCallerOnItsOwn) {
  asio::io_context session(1);
  asio::io_context heavy(1);
  // Work guards keep both run() calls from returning while idle, so both threads stay up until the
  // guards are reset.
  auto session_guard = asio::make_work_guard(session);
  auto heavy_guard = asio::make_work_guard(heavy);
  std::thread session_thread([&] { session.run(); });
  std::thread heavy_thread([&] { heavy.run(); });
  std::thread::id worked_on;
  auto resumed = asio::co_spawn(
      session,
      [&]() -> asio::awaitable<std::thread::id> {
        const auto text = co_await tools::run_heavy(heavy.get_executor(), [&] {
          worked_on = std::this_thread::get_id();
          return std::string("rendered");
        });
        EXPECT_EQ(text, "rendered");
        co_return std::this_thread::get_id();
      },
      asio::use_future);
  // get() blocks until the coroutine finishes. The id it returns is the session thread's, which
  // shows the coroutine resumed on its own executor.
  EXPECT_EQ(resumed.get(), session_thread.get_id());
  EXPECT_EQ(worked_on, heavy_thread.get_id());
  session_guard.reset();
  heavy_guard.reset();
  session_thread.join();
  heavy_thread.join();
}

// A caller on a strand of the pool that does the heavy work: the strand must be free while
// the work runs, or the session's other tasks wait for the whole render.
TEST(HeavyWork, LeavesTheCallersStrandFreeWhileItRuns) {
  // Two threads let one of them run the heavy function while the other runs the handler posted to
  // the strand.
  asio::thread_pool pool(2);
  const auto strand = asio::make_strand(pool.get_executor());
  auto other_task_ran = std::make_shared<std::promise<void>>();
  auto outcome = asio::co_spawn(
      strand,
      [&]() -> asio::awaitable<std::string> {
        co_return co_await tools::run_heavy(pool.get_executor(), [other_task_ran, strand] {
          asio::post(strand, [other_task_ran] { other_task_ran->set_value(); });
          // If the suspended caller still held the strand, the posted handler could not run and
          // the wait would time out after 5s, giving "strand held".
          const bool freed = other_task_ran->get_future().wait_for(5s) == std::future_status::ready;
          return std::string(freed ? "strand free" : "strand held");
        });
      },
      asio::use_future);
  EXPECT_EQ(outcome.get(), "strand free");
  pool.join();
}

}  // namespace
}  // namespace quillbox
