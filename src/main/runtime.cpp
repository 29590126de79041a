#include "main/runtime.h"

#include "main/async_main.h"
#include "main/error_report.h"
#include "main/fatal.h"
#include "main/workers.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdio>
#include <exception>

namespace quillbox::program {
namespace {

namespace asio = boost::asio;

void write_report(const Error& error) {
  const auto report = format_error_report(error);
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
}

std::unique_ptr<Workers> start_workers() {
  try {
    auto workers = std::make_unique<Workers>(worker_count());
    workers->start();
    return workers;
  } catch (const std::exception& e) {
    fatal_stop(std::string("Failed building the Runtime: ") + e.what());
  }
}

// The workers once the program has served, kept to the end of the process. Calls still waiting
// for the gateway when the input ended are dropped unanswered, and one call's steps can be held
// by two workers (its session's, and the one running its gateway exchange). Destroying the
// workers' queues one after another would destroy such a call half at a time, each half then
// reaching into a queue already freed; so the process ends with them held instead.
Workers* served_workers = nullptr;

}  // namespace

int run_program() {
  auto workers = start_workers();
  auto outcome = asio::co_spawn(workers->executor(0), async_main(*workers), asio::use_future);
  Result<void, Error> served;
  try {
    served = outcome.get();
  } catch (const std::exception& e) {
    served = Error{std::string("the session's task failed: ") + e.what(), {}};
  }
  workers->stop();
  served_workers = workers.release();
  if (served) return 0;
  write_report(served.error());
  return 1;
}

}  // namespace quillbox::program
