#pragma once
// Runs a coroutine to its end on a fresh io_context served by a pool of threads, as the
// program's runtime does, and hands its result (or what it threw) to the calling thread.
//
//   auto status = run_async([&]() -> asio::awaitable<int> { ... co_return 200; });

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quillbox::test {

template <typename MakeTask> auto run_async(MakeTask&& make_task, unsigned threads = 4) {
  using Task = decltype(make_task());
  using Result = typename Task::value_type;
  boost::asio::io_context io;
  std::optional<Result> result;
  std::exception_ptr failure;
  boost::asio::co_spawn(io, make_task(), [&](std::exception_ptr thrown, Result value) {
    failure = thrown;
    if (!thrown) result.emplace(std::move(value));
    io.stop();  // pooled connections may still be watched; the task is what counts
  });
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < threads; ++i)
    pool.emplace_back([&io] { io.run(); });
  io.run();
  for (auto& thread : pool)
    thread.join();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

}  // namespace quillbox::test
