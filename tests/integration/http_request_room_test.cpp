// Requests read one after another on one kept-alive connection, each into the room the
// previous one left: the handler sees every request's own head and body, whatever the request
// before it held, whether a head outgrew the connection's block for fields or a body outgrew
// the room a body's text keeps.

#include "http_server/request_room.h"
#include "support/fixed_answer_connection.h"

#include <boost/asio/io_context.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quillbox::test {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Answers with what it was given: method, target, every field in order, and the body.
class EchoHandler : public http_server::Handler {
 public:
  asio::awaitable<http_server::Answer> handle(const http_server::Request& request,
                                              http_server::WorkHome&) override {
    http_server::Response response{http::status::ok, 11};
    response.body() = echo(std::string(request.method_string()), std::string(request.target()));
    for (const auto& field : request) {
      response.body() += fmt::format("{}={}\n", std::string_view(field.name_string()),
                                     std::string_view(field.value()));
    }
    response.body() += request.body();
    co_return response;
  }

  static std::string echo(const std::string& method, const std::string& target) {
    return fmt::format("{} {}\n", method, target);
  }
};

struct Sent {
  std::string name;
  std::string method;
  Headers headers;
  // Sent with its length, or in two chunks when `chunked`.
  std::string body;
  bool chunked = false;
};

std::string request_bytes(const Sent& sent) {
  std::string bytes =
      fmt::format("{} /mcp/{} HTTP/1.1\r\nHost: localhost\r\n", sent.method, sent.name);
  for (const auto& [name, value] : sent.headers)
    bytes += fmt::format("{}: {}\r\n", name, value);
  if (sent.chunked) {
    const auto half = sent.body.size() / 2;
    bytes +=
        fmt::format("Transfer-Encoding: chunked\r\n\r\n{:x}\r\n{}\r\n{:x}\r\n{}\r\n0\r\n\r\n", half,
                    sent.body.substr(0, half), sent.body.size() - half, sent.body.substr(half));
  } else if (!sent.body.empty()) {
    bytes += fmt::format("Content-Length: {}\r\n\r\n{}", sent.body.size(), sent.body);
  } else {
    bytes += "\r\n";
  }
  return bytes;
}

std::string answer_bytes(const Sent& sent) {
  std::string echoed = EchoHandler::echo(sent.method, "/mcp/" + sent.name) + "Host=localhost\n";
  for (const auto& [name, value] : sent.headers)
    echoed += fmt::format("{}={}\n", name, value);
  if (sent.chunked) {
    echoed += "Transfer-Encoding=chunked\n";
  } else if (!sent.body.empty()) {
    echoed += fmt::format("Content-Length={}\n", sent.body.size());
  }
  echoed += sent.body;
  return fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n{}", echoed.size(), echoed);
}

// All the answers the connection wrote for `requests`, sent at once.
std::string served(const std::vector<Sent>& requests) {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  serve_one_connection(acceptor, std::make_shared<EchoHandler>());
  std::thread server([&io] { io.run(); });
  std::string sent;
  for (const auto& request : requests)
    sent += request_bytes(request);
  auto received = written_for(acceptor.local_endpoint(), sent);
  server.join();
  return received;
}

TEST(HttpRequestRoom, EachKeptAliveRequestIsSeenAsItCameWhateverTheOneBeforeHeld) {
  Headers many;
  for (int i = 0; many.size() * 100 < 2 * http_server::fields_block_size; ++i)
    many.emplace_back(fmt::format("X-Filler-{}", i),
                      std::string(90, static_cast<char>('a' + i % 26)));
  const std::string large_body(http_server::kept_body_capacity + 1000, 'L');
  const std::vector<Sent> requests = {
      {"small", "POST", {{"Accept", "application/json"}}, std::string(200, 'b')},
      {"head-beyond-the-block", "POST", many, "short"},
      {"no-body-after-a-body", "GET", {{"Accept", "text/event-stream"}}, ""},
      {"body-beyond-the-kept-room", "POST", {}, large_body},
      {"chunked-after-a-large-body", "POST", many, std::string(300, 'c'), true},
      {"small-again", "POST", {{"Mcp-Session-Id", "s"}}, "{}"},
  };
  const auto received = served(requests);
  std::size_t at = 0;
  for (const auto& request : requests) {
    const auto expected = answer_bytes(request);
    EXPECT_EQ(received.substr(at, expected.size()), expected) << request.name;
    at += expected.size();
  }
  EXPECT_EQ(received.size(), at);
}

}  // namespace
}  // namespace quillbox::test
