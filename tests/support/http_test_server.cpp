/*
 * Runs the real HTTP stack in process on an ephemeral loopback port. The constructor binds the
 * listener, builds the StreamableHttpService from a session factory made for the io_context's
 * executor, spawns run_http_server as a detached coroutine and only then runs the io_context on
 * four threads. The destructor stops the context, joins those threads and then closes the
 * service's sessions. The free functions build the headers and JSON-RPC texts tests send, and
 * open_session performs the initialize handshake with them.
 */
#include "support/http_test_server.h"

#include "http_server/listener.h"
#include "http_server/server.h"
#include "main/serve_http.h"
#include "main/session_server_factory.h"
#include "mcp/http/streamable_http_service.h"
#include "support/fake_gateway.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <gtest/gtest.h>

namespace quillbox::test {

namespace asio = boost::asio;

HttpTestServer::HttpTestServer(MakeFactory make_factory, mcp::ServiceSettings settings,
                               http_server::ConnectionLimits limits) {
  // Port 0 lets the system choose a free port; the chosen one is read back from the acceptor.
  const asio::ip::tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), 0);
  auto listener = http_server::bind_first(io_.get_executor(), {loopback});
  auto& acceptor = *listener;
  // The port is read here, before the acceptor is moved into the server coroutine.
  port_ = acceptor.local_endpoint().port();
  service_ = std::make_shared<mcp::StreamableHttpService>(
      io_.get_executor(), make_factory(io_.get_executor()), settings);
  http_server::Mount mount{std::string(program::mcp_path), service_};
  asio::co_spawn(io_, http_server::run_http_server(std::move(acceptor), std::move(mount), limits),
                 asio::detached);
  for (int i = 0; i < 4; ++i)
    threads_.emplace_back([this] { io_.run(); });
}

HttpTestServer::~HttpTestServer() {
  // The sessions are closed only after every thread has returned, so no handler runs while they
  // close.
  io_.stop();
  for (auto& thread : threads_)
    thread.join();
  service_->close_sessions_at_shutdown();
}

mcp::ServiceSettings HttpTestServer::loopback_settings() {
  mcp::ServiceSettings settings;
  settings.loopback_hosts_only = true;
  return settings;
}

mcp::SessionFactory HttpTestServer::tool_server_factory(const asio::any_io_executor& executor) {
  return program::share_session_server_factory(executor, closed_port_url(), std::nullopt);
}

mcp::ServiceSettings keep_alive_of(std::chrono::steady_clock::duration interval) {
  auto settings = HttpTestServer::loopback_settings();
  settings.keep_alive = interval;
  return settings;
}

const HttpHeaders mcp_post_headers = {{"Accept", "application/json, text/event-stream"},
                                      {"Content-Type", "application/json"}};

HttpHeaders with_headers(HttpHeaders headers, const HttpHeaders& more) {
  // Appends rather than replacing, so a header named twice is sent twice, in this order.
  headers.insert(headers.end(), more.begin(), more.end());
  return headers;
}

HttpHeaders in_session(const std::string& id, HttpHeaders headers) {
  return with_headers(std::move(headers), {{"Mcp-Session-Id", id}});
}

// initialize_request(1, "2025-03-26") gives
// {"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26",...}}.
std::string initialize_request(int id, const std::string& version) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"initialize","params":{"protocolVersion":")" + version +
         R"(","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
}

std::string initialize_answer(int id, const std::string& version) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":{"protocolVersion":")" +
         version +
         R"(","capabilities":{"tools":{}},"serverInfo":{"name":"quillbox-mcp-protocol","version":"0.1.0"},"instructions":"Quillbox is your Artificial Brain. Use quillbox_ingest to store knowledge and quillbox_recall to retrieve relevant context for your current task."}})";
}

const std::string initialized_notification =
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

std::string ping_request(int id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})";
}

std::string ping_event(int id) {
  // The blank line after the data line is what ends a server-sent event.
  return "data: {\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"result\":{}}\n\n";
}

std::string open_session(HttpTestClient& client) {
  const auto reply = client.send("POST", "/mcp", mcp_post_headers, initialize_request());
  EXPECT_EQ(reply.status, 200u) << reply.body << reply.error;
  // A missing header gives an empty id rather than throwing; the status check above has already
  // reported the failure.
  const auto id = reply.header("Mcp-Session-Id").value_or("");
  // A notification gets 202 with no JSON-RPC answer.
  EXPECT_EQ(client.send("POST", "/mcp", in_session(id), initialized_notification).status, 202u);
  return id;
}

}  // namespace quillbox::test
