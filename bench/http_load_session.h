#pragma once
// The load driver's end of one MCP session over streamable HTTP: a connection of its own for
// its calls, one after another, and the two ways its session may be opened: on that connection,
// or, for all sessions together, over one kept-alive connection, as a reverse proxy with a
// kept-alive upstream brings them.
//
//   SessionClient client(executor);
//   auto opened = co_await open_session(client, server);   // Result<void>
//   Reply reply = co_await post(client, body);

#include "errors/result.h"
#include "support/http_test_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::bench {

namespace session_detail {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
inline constexpr auto as_result = asio::as_tuple(asio::use_awaitable);
}  // namespace session_detail

struct Reply {
  unsigned status = 0;
  std::string session_id;
  std::string body;
  std::string error;
};

struct SessionClient {
  explicit SessionClient(const boost::asio::any_io_executor& executor) : stream(executor) {}
  boost::beast::tcp_stream stream;
  boost::beast::flat_buffer buffer;
  std::string id;
  std::uint64_t next_id = 1;
  std::vector<std::uint32_t> latencies_us;
  std::optional<std::string> failure;
};

inline std::string describe(std::string_view step, const Reply& reply) {
  if (!reply.error.empty()) return fmt::format("{}: {}", step, reply.error);
  return fmt::format("{}: status {}, body {}", step, reply.status, reply.body);
}

inline boost::asio::awaitable<Reply> post(SessionClient& client, std::string body) {
  using namespace session_detail;
  http::request<http::string_body> request{http::verb::post, "/mcp", 11};
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::accept, "application/json, text/event-stream");
  request.set(http::field::content_type, "application/json");
  if (!client.id.empty()) request.set("Mcp-Session-Id", client.id);
  request.body() = std::move(body);
  request.prepare_payload();
  Reply reply;
  auto [write_error, written] = co_await http::async_write(client.stream, request, as_result);
  if (write_error) {
    reply.error = write_error.message();
    co_return reply;
  }
  http::response<http::string_body> response;
  auto [read_error, read] =
      co_await http::async_read(client.stream, client.buffer, response, as_result);
  if (read_error) {
    reply.error = read_error.message();
    co_return reply;
  }
  reply.status = response.result_int();
  reply.session_id = std::string(response["Mcp-Session-Id"]);
  reply.body = std::move(response.body());
  co_return reply;
}

// initialize and notifications/initialized on the client's connection, which is connected.
inline boost::asio::awaitable<Result<void>> handshake(SessionClient& client) {
  client.id.clear();
  const auto started = co_await post(client, quillbox::test::initialize_request(0));
  if (started.status != 200 || started.session_id.size() != 36) {
    co_return fail(describe("initialize", started));
  }
  client.id = started.session_id;
  const auto initialized = co_await post(client, quillbox::test::initialized_notification);
  if (initialized.status != 202) {
    co_return fail(describe("notifications/initialized", initialized));
  }
  co_return Result<void>();
}

inline boost::asio::awaitable<Result<void>> open_session(SessionClient& client,
                                                         boost::asio::ip::tcp::endpoint server) {
  auto [error] = co_await client.stream.async_connect(server, session_detail::as_result);
  if (error) co_return fail("connect: " + error.message());
  co_return co_await handshake(client);
}

// Every client's session opened in turn over one connection, then each client connected on
// its own for its calls. The first failure ends it; it is the failure of the client it names.
inline boost::asio::awaitable<Result<void>>
open_over_one_connection(std::vector<std::unique_ptr<SessionClient>>& clients,
                         boost::asio::ip::tcp::endpoint server) {
  SessionClient opener(co_await boost::asio::this_coro::executor);
  auto [error] = co_await opener.stream.async_connect(server, session_detail::as_result);
  if (error) co_return fail("connect: " + error.message());
  for (auto& client : clients) {
    if (auto opened = co_await handshake(opener); !opened) co_return opened;
    client->id = opener.id;
  }
  for (auto& client : clients) {
    auto [refused] = co_await client->stream.async_connect(server, session_detail::as_result);
    if (refused) co_return fail("connect: " + refused.message());
  }
  co_return Result<void>();
}

}  // namespace quillbox::bench
