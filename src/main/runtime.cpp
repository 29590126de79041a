#include "main/runtime.h"

#include "main/async_main.h"
#include "main/error_report.h"
#include "main/fatal.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

namespace quillbox {
namespace {

namespace asio = boost::asio;

unsigned worker_count() { return std::max(2u, std::thread::hardware_concurrency()); }

void write_report(const Error& error) {
  const auto report = format_error_report(error);
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

int run_program() {
  std::optional<asio::io_context> context;
  std::vector<std::thread> workers;
  try {
    context.emplace(static_cast<int>(worker_count()));
  } catch (const std::exception& e) {
    fatal_stop(std::string("Failed building the Runtime: ") + e.what());
  }
  auto guard = asio::make_work_guard(*context);
  auto outcome = asio::co_spawn(*context, async_main(), asio::use_future);
  try {
    for (unsigned i = 0; i < worker_count(); ++i)
      workers.emplace_back([&] { context->run(); });
  } catch (const std::exception& e) {
    fatal_stop(std::string("Failed building the Runtime: ") + e.what());
  }
  std::optional<Error> error;
  try {
    error = outcome.get();
  } catch (const std::exception& e) {
    error = Error{std::string("the session's task failed: ") + e.what(), {}};
  }
  guard.reset();
  context->stop();
  for (auto& worker : workers)
    worker.join();
  if (!error) return 0;
  write_report(*error);
  return 1;
}

}  // namespace quillbox
