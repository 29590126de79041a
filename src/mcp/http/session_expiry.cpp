#include "mcp/http/session_expiry.h"

#include "errors/async_result.h"
#include "log/escaped_exception.h"
#include "mcp/http/free_memory.h"
#include "mcp/protocol/log_targets.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>

namespace quillbox::mcp {
namespace {

namespace asio = boost::asio;

// A session is closed at most a thirtieth of the limit after it reached the limit.
constexpr int looks_per_limit = 30;

asio::awaitable<void> expire_idle_sessions(std::weak_ptr<HttpSessionStore> weak,
                                           std::chrono::steady_clock::duration idle_limit) {
  SteadyTimer timer(co_await asio::this_coro::executor);
  for (;;) {
    timer.expires_after(idle_limit / looks_per_limit);
    auto [error] = co_await timer.async_wait();
    const auto store = weak.lock();
    if (error || !store) co_return;
    // The sessions whose tasks ended since the previous look have released what they held.
    if (store->take_session_ends()) release_free_memory();
    const auto cutoff = std::chrono::steady_clock::now() - idle_limit;
    const auto idle = co_await store->remove_idle(cutoff);
    for (const auto& session : idle)
      session->close_for_client();
  }
}

}  // namespace

void start_session_expiry(const asio::any_io_executor& executor,
                          const std::shared_ptr<HttpSessionStore>& store,
                          std::chrono::steady_clock::duration idle_limit) {
  asio::co_spawn(executor, expire_idle_sessions(store, idle_limit),
                 log::LogEscaped(transport_target));
}

}  // namespace quillbox::mcp
