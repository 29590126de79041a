#include "http_server/server.h"

#include "log/log.h"
#include "http_server/connection.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <chrono>

namespace quillbox {
namespace {

namespace asio = boost::asio;

constexpr std::string_view server_target = "http::server";
constexpr auto accept_pause = std::chrono::seconds(1);

// Failures that concern one connection only; the next accept is unaffected.
bool ends_one_connection(const boost::system::error_code& error) {
  return error == asio::error::connection_refused || error == asio::error::connection_aborted ||
         error == asio::error::connection_reset;
}

}  // namespace

asio::awaitable<void> run_http_server(asio::ip::tcp::acceptor acceptor,
                                      std::shared_ptr<mcp::StreamableHttpService> service,
                                      ConnectionLimits limits) {
  const auto executor = acceptor.get_executor();
  asio::steady_timer pause(executor);
  for (;;) {
    auto [error, socket] = co_await acceptor.async_accept(asio::make_strand(executor),
                                                          asio::as_tuple(asio::use_awaitable));
    if (!error) {
      auto connection_executor = socket.get_executor();
      asio::co_spawn(connection_executor, serve_connection(std::move(socket), service, limits),
                     asio::detached);
      continue;
    }
    if (ends_one_connection(error)) continue;
    // Running out of descriptors, for one, lasts a while: retrying at once would spin.
    log::write(log::Level::error, server_target, fmt::format("accept error: {}", error.message()));
    pause.expires_after(accept_pause);
    co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

}  // namespace quillbox
