/*
 * Checks the worker pool. After start, each worker's executor runs its tasks on one thread, and
 * the three workers use three different threads. other_than maps a worker to the next one,
 * wrapping round, and maps any executor not in the pool to worker 0.
 */
#include "main/workers.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quillbox {
namespace {

namespace asio = boost::asio;

// Posts a task that returns its thread id and blocks on the future. It needs the workers started,
// since get() waits until some thread runs the task.
std::thread::id thread_of(const asio::any_io_executor& executor) {
  return asio::post(executor, asio::use_future([] { return std::this_thread::get_id(); })).get();
}

TEST(Workers, EachWorkerKeepsItsTasksOnOneThreadOfItsOwn) {
  program::Workers workers(3);
  workers.start();
  std::vector<std::thread::id> threads;
  for (std::size_t i = 0; i < workers.size(); ++i) {
    const auto first = thread_of(workers.executor(i));
    EXPECT_EQ(thread_of(workers.executor(i)), first);
    threads.push_back(first);
  }
  EXPECT_NE(threads[0], threads[1]);
  EXPECT_NE(threads[1], threads[2]);
  EXPECT_NE(threads[0], threads[2]);
  EXPECT_GE(program::worker_count(), 2u);
}

// No start here, because other_than only compares executors.
TEST(Workers, HeavyWorkGoesToTheNextWorkerAndAStrangerToTheFirst) {
  program::Workers workers(3);
  for (std::size_t i = 0; i < workers.size(); ++i) {
    // With three workers, worker 2 maps to (2 + 1) % 3 = 0.
    EXPECT_EQ(workers.other_than(workers.executor(i)), workers.executor((i + 1) % workers.size()));
  }
  asio::io_context stranger;
  EXPECT_EQ(workers.other_than(stranger.get_executor()), workers.executor(0));
}

}  // namespace
}  // namespace quillbox
