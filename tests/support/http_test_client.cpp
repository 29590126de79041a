/*
 * Runs the test client on one Beast tcp_stream driven by a private io_context. Each step starts
 * one asynchronous operation and then runs the context until that operation ends or the stream's
 * expiry fires. State keeps the connection, the read buffer and a response parser across calls.
 * send and send_raw read a whole answer, while open reads only the head and leaves the parser for
 * read_piece to drain. A failed step, or an answer without keep-alive, marks the connection as
 * dropped, and the next write reconnects first.
 */
#include "support/http_test_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

namespace quillbox::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

std::optional<std::string> HttpReply::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (beast::iequals(key, name)) return value;
  }
  return std::nullopt;
}

struct HttpTestClient::State {
  std::uint16_t port;
  asio::io_context io;
  beast::tcp_stream stream{io};
  bool connected = false;
  beast::flat_buffer buffer;
  // Kept after open so read_piece can keep feeding the same answer; body_taken counts how much of
  // its body text was already handed out.
  std::optional<http::response_parser<http::string_body>> parser;
  std::size_t body_taken = 0;
  bool head_request = false;  // the answer has no body whatever its head says

  // Runs one asynchronous operation to its end; a timeout closes the connection.
  template <class Start> error_code run(Start start, std::chrono::milliseconds timeout) {
    error_code result;
    stream.expires_after(timeout);
    start([&result](error_code error, std::size_t) { result = error; });
    // The previous run stopped the context when it ran out of work, so without restart this run
    // would return at once.
    io.restart();
    io.run();
    // After any error, a timeout included, the connection is treated as gone, and the next write
    // connects anew.
    if (result) connected = false;
    return result;
  }

  error_code connect(std::chrono::milliseconds timeout) {
    if (connected) return {};
    // Closing and clearing first keeps bytes left from an old connection from being parsed as part
    // of the next answer.
    stream.close();
    buffer.clear();
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    error_code result;
    stream.expires_after(timeout);
    stream.async_connect(endpoint, [&result](error_code error) { result = error; });
    io.restart();
    io.run();
    connected = !result;
    return result;
  }

  error_code write(std::string_view bytes, std::chrono::milliseconds timeout) {
    if (auto error = connect(timeout)) return error;
    return run([&](auto handler) { asio::async_write(stream, asio::buffer(bytes), handler); },
               timeout);
  }

  HttpReply read_head(std::chrono::milliseconds timeout) {
    parser.emplace();
    // No body limit, so long event streams are never cut short by the parser.
    parser->body_limit(boost::none);
    parser->skip(head_request);
    body_taken = 0;
    HttpReply reply;
    if (auto error =
            run([&](auto h) { http::async_read_header(stream, buffer, *parser, h); }, timeout)) {
      reply.error = error.message();
      return reply;
    }
    const auto& head = parser->get();
    reply.status = head.result_int();
    for (const auto& field : head) {
      reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    // The server will close after this answer, so the next write connects again instead of writing
    // into a dead socket.
    if (!head.keep_alive()) connected = false;
    return reply;
  }
};

HttpTestClient::HttpTestClient(std::uint16_t port) : state_(std::make_unique<State>()) {
  state_->port = port;
}

HttpTestClient::~HttpTestClient() = default;

namespace {

std::string request_text(std::string_view method, std::string_view target,
                         const HttpHeaders& headers, std::string_view body) {
  std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  text += "Host: 127.0.0.1\r\n";
  for (const auto& [name, value] : headers)
    text += name + ": " + value + "\r\n";
  // Content-Length is always sent, 0 for an empty body, so the server never waits for a body that
  // will not come.
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  text += body;
  return text;
}

}  // namespace

HttpReply HttpTestClient::send(std::string_view method, std::string_view target,
                               const HttpHeaders& headers, std::string_view body,
                               std::chrono::milliseconds timeout) {
  state_->head_request = method == "HEAD";
  auto reply = send_raw(request_text(method, target, headers, body), timeout);
  // Reset so that later send_raw or open calls on this client are not read as answers to HEAD.
  state_->head_request = false;
  return reply;
}

HttpReply HttpTestClient::send_raw(std::string_view bytes, std::chrono::milliseconds timeout) {
  if (auto error = state_->write(bytes, timeout)) return HttpReply{0, {}, {}, error.message()};
  auto reply = state_->read_head(timeout);
  // Status 0 means the head could not be read, and error already says why.
  if (reply.status == 0) return reply;
  // read_piece gives empty text once the body has ended and nullopt on a timeout or error, so the
  // loop leaves only through one of those.
  while (auto piece = read_piece(timeout)) {
    if (piece->empty()) return reply;
    reply.body += *piece;
  }
  reply.error = "the body did not end in time";
  return reply;
}

HttpReply HttpTestClient::open(std::string_view method, std::string_view target,
                               const HttpHeaders& headers, std::string_view body,
                               std::chrono::milliseconds timeout) {
  if (auto error = state_->write(request_text(method, target, headers, body), timeout)) {
    return HttpReply{0, {}, {}, error.message()};
  }
  return state_->read_head(timeout);
}

std::optional<std::string> HttpTestClient::read_piece(std::chrono::milliseconds timeout) {
  auto& state = *state_;
  // No answer has been opened yet, so there is no body and it counts as ended.
  if (!state.parser) return std::string();
  // Reads until the body outgrows what was handed out. For example, with 10 bytes taken and the
  // body grown to 25, the piece is bytes 10 to 24 and body_taken becomes 25.
  while (state.parser->get().body().size() == state.body_taken) {
    if (state.parser->is_done()) return std::string();
    if (state.run(
            [&](auto h) { http::async_read_some(state.stream, state.buffer, *state.parser, h); },
            timeout)) {
      return std::nullopt;
    }
  }
  const auto& body = state.parser->get().body();
  std::string piece = body.substr(state.body_taken);
  state.body_taken = body.size();
  return piece;
}

}  // namespace quillbox::test
