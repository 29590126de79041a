/*
 * Accepts connections forever, each onto the next executor ConnectionPlacement gives, and starts
 * serve_connection there with one shared mount and its own copy of the limits. Accept errors that
 * concern a single connection are skipped; any other is logged, and the loop pauses before
 * accepting again.
 */
#include "http_server/server.h"

#include "errors/async_result.h"
#include "log/escaped_exception.h"
#include "log/log.h"
#include "http_server/serve_connection.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <fmt/format.h>

#include <chrono>

namespace quillbox::http_server {
namespace {

namespace asio = boost::asio;

constexpr auto accept_pause = std::chrono::seconds(1);

// Failures that concern one connection only; the next accept is unaffected.
bool ends_one_connection(const boost::system::error_code& error) {
  return error == asio::error::connection_refused || error == asio::error::connection_aborted ||
         error == asio::error::connection_reset;
}

// The executor of the next connection: the workers in turn.
class ConnectionPlacement {
 public:
  ConnectionPlacement(asio::any_io_executor fallback, std::vector<asio::any_io_executor> workers)
      : fallback_(std::move(fallback)), workers_(std::move(workers)) {}

  asio::any_io_executor next() {
    // Without workers each connection gets a strand of its own over the acceptor's executor, so
    // its handlers never run at once.
    if (workers_.empty()) return asio::make_strand(fallback_);
    // Advanced before use: with three workers the connections go to worker 1, 2, 0, 1, and so on.
    next_ = (next_ + 1) % workers_.size();
    return workers_[next_];
  }

 private:
  asio::any_io_executor fallback_;
  std::vector<asio::any_io_executor> workers_;
  std::size_t next_ = 0;
};

}  // namespace

asio::awaitable<void> run_http_server(asio::ip::tcp::acceptor acceptor, Mount mount,
                                      ConnectionLimits limits,
                                      std::vector<asio::any_io_executor> workers) {
  const auto executor = acceptor.get_executor();
  ConnectionPlacement placement(executor, std::move(workers));
  SteadyTimer pause(executor);
  // Shared by every connection's task, each of which keeps it alive as long as it runs.
  const auto shared_mount = std::make_shared<const Mount>(std::move(mount));
  for (;;) {
    // Accepting onto the chosen executor makes the socket, and so the task spawned on its
    // executor, run there.
    auto [error, socket] = co_await acceptor.async_accept(placement.next(), as_result);
    if (!error) {
      auto connection_executor = socket.get_executor();
      asio::co_spawn(connection_executor, serve_connection(std::move(socket), shared_mount, limits),
                     log::LogEscaped(server_target));
      continue;
    }
    if (ends_one_connection(error)) continue;
    // Running out of descriptors, for one, lasts a while: retrying at once would spin.
    log::write(log::Level::error, server_target, fmt::format("accept error: {}", error.message()));
    pause.expires_after(accept_pause);
    co_await pause.async_wait();
  }
}

}  // namespace quillbox::http_server
