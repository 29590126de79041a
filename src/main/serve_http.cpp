#include "main/serve_http.h"

#include "log/log.h"
#include "main/environment.h"
#include "http_server/listener.h"
#include "http_server/server.h"
#include "main/session_server_factory.h"
#include "main/workers.h"
#include "mcp/http/streamable_http_service.h"

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

namespace quillbox::program {
namespace {

namespace asio = boost::asio;

void emit_listening_event(const std::string& bind_addr) {
  log::write(log::Level::info, "quillbox_mcp",
             fmt::format("MCP HTTP server listening on {}", bind_addr));
}

}  // namespace

asio::awaitable<Result<void, Error>> serve_http(const Workers& workers,
                                                tools::GatewaySettings gateway) {
  const auto host = read_environment("QUILLBOX_MCP_HOST").value_or("0.0.0.0");
  const auto port = read_environment("QUILLBOX_MCP_PORT").value_or("7880");
  const auto bind_addr = fmt::format("{}:{}", host, port);
  const auto executor = co_await asio::this_coro::executor;
  auto factory = share_session_server_factory(
      [&workers](const asio::any_io_executor& session) { return workers.other_than(session); },
      std::move(gateway), workers.executors());
  auto listener = co_await http_server::bind_listener(bind_addr);
  // A failed bind ends serving with its error, before anything is logged or any service is built.
  if (!listener) co_return std::move(listener).error();
  auto acceptor = std::move(*listener);
  boost::system::error_code ignored;
  mcp::ServiceSettings settings;
  // Only a listener bound to a loopback address limits the service to loopback hosts. An endpoint
  // lookup error is ignored here.
  settings.loopback_hosts_only = acceptor.local_endpoint(ignored).address().is_loopback();
  auto service = std::make_shared<mcp::StreamableHttpService>(
      executor, std::move(factory), settings, mcp::SessionPlacement::create(workers.executors()));
  // Logged only after the bind has succeeded, so the event means the port is actually open.
  emit_listening_event(bind_addr);
  co_await http_server::run_http_server(
      std::move(acceptor), {std::string(mcp_path), std::move(service)}, {}, workers.executors());
  co_return Result<void, Error>();
}

}  // namespace quillbox::program
