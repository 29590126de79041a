#include "tools/heavy_work.h"

#include "errors/async_result.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/execution/blocking.hpp>
#include <boost/asio/require.hpp>

#include <exception>

namespace quillbox::tools {

namespace asio = boost::asio;

namespace {

// The work's own frame holds it until it has run.
asio::awaitable<std::string> work_text(std::function<std::string()> work) { co_return work(); }

}  // namespace

asio::awaitable<std::string> run_posted(const asio::any_io_executor& executor,
                                        asio::awaitable<std::string> task) {
  // Posted, never dispatched: where the caller runs on a strand of the pool that runs
  // `executor`, a dispatch would do the work inside the strand's turn and hold it up.
  // No cancellation is handed over: heavy work has no step where it could stop, an exchange
  // moved to another worker belongs to a stdio call, which is never cancelled, and Asio 1.81
  // may deliver it after the spawned coroutine is gone.
  auto [failure, text] = co_await asio::co_spawn(
      asio::require(executor, asio::execution::blocking.never), std::move(task),
      asio::bind_cancellation_slot(asio::cancellation_slot(), as_result));
  // What the work threw reaches the caller as it was thrown.
  if (failure) std::rethrow_exception(failure);
  co_return std::move(text);
}

asio::awaitable<std::string> run_heavy(const asio::any_io_executor& heavy_work,
                                       std::function<std::string()> work) {
  co_return co_await run_posted(heavy_work, work_text(std::move(work)));
}

}  // namespace quillbox::tools
