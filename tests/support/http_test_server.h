#pragma once
// The streamable HTTP server in process for tests: the real listener, router and service on
// 127.0.0.1 at an ephemeral port, run by a pool of threads of its own, with the service's
// settings and the connections' limits a test may shorten; and the MCP messages
// that the tests send it, with the answers they expect.
//
//   HttpTestServer server;               // a ToolServer for every session
//   HttpTestClient client(server.port());
//   const auto id = open_session(client);

#include "http_server/limits.h"
#include "mcp/http/streamable_http_service.h"
#include "mcp/http/session_factory.h"
#include "support/http_test_client.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quillbox::test {

class HttpTestServer {
 public:
  // Builds the session factory on the server's own executor.
  using MakeFactory = std::function<mcp::SessionFactory(const boost::asio::any_io_executor&)>;

  // Bound to loopback, so Host is checked unless `settings` says otherwise.
  explicit HttpTestServer(MakeFactory make_factory = tool_server_factory,
                          mcp::ServiceSettings settings = loopback_settings(),
                          http_server::ConnectionLimits limits = {});
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::uint16_t port() const { return port_; }

  // The program's settings for a listener bound to loopback.
  static mcp::ServiceSettings loopback_settings();

  // A ToolServer for every session, with a gateway address where nothing listens.
  static mcp::SessionFactory tool_server_factory(const boost::asio::any_io_executor& executor);

 private:
  boost::asio::io_context io_;
  std::shared_ptr<mcp::StreamableHttpService> service_;
  std::vector<std::thread> threads_;
  std::uint16_t port_ = 0;
};

// The loopback settings with keep-alive comments every `interval`.
mcp::ServiceSettings keep_alive_of(std::chrono::steady_clock::duration interval);

// "Accept" with both types and "Content-Type: application/json".
extern const HttpHeaders mcp_post_headers;

HttpHeaders with_headers(HttpHeaders headers, const HttpHeaders& more);
// `headers` and "Mcp-Session-Id" with `id`.
HttpHeaders in_session(const std::string& id, HttpHeaders headers = mcp_post_headers);

std::string initialize_request(int id = 1, const std::string& version = "2025-03-26");
// The ToolServer's answer as the session sends it.
std::string initialize_answer(int id = 1, const std::string& version = "2025-03-26");
extern const std::string initialized_notification;
std::string ping_request(int id);
// The answer to ping as one event.
std::string ping_event(int id);

// Initializes a session over `client`, sends the initialized notification and gives its id.
std::string open_session(HttpTestClient& client);

}  // namespace quillbox::test
