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
  if (served) return 0;
  write_report(served.error());
  return 1;
}

}  // namespace quillbox::program
