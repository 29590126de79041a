/*
 * Serves one HTTP connection as a loop: read a head, read the body (sending "100 Continue" first
 * when asked), hand the request to the service, then write its response or its stream of events.
 * Each request gets a fresh parser capped at 64 KiB of head and 64 MiB of body. The read buffer
 * outlives the parser, so bytes of a pipelined next request are kept. The loop ends on a failed
 * read or write, or when the exchange does not keep the connection alive; then only the sending
 * side is shut down.
 */
#include "http_server/connection.h"

#include "http_server/router.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_cat.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>

namespace quillbox {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

// Each await yields an (error, result) tuple instead of throwing, so a failure ends the loop
// quietly.
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// Generous for any MCP message, yet a single request cannot exhaust the process's memory.
constexpr std::uint64_t body_limit = 64 * 1024 * 1024;
constexpr std::uint32_t header_limit = 64 * 1024;
constexpr std::string_view continue_line = "HTTP/1.1 100 Continue\r\n\r\n";

// What the answer to one request depends on besides the answer itself.
struct Exchange {
  unsigned version;
  bool keep_alive;
  bool head_only;
};

template <class Buffers>
asio::awaitable<bool> write_all(beast::tcp_stream& stream, const Buffers& buffers) {
  // Completes once every buffer is written or an error occurs; only the error is kept.
  auto [error, written] = co_await asio::async_write(stream, buffers, as_result);
  co_return !error;
}

// Reads the rest of the request; the error's text when the body could not be read whole.
asio::awaitable<std::optional<std::string>>
read_body(beast::tcp_stream& stream, beast::flat_buffer& buffer,
          http::request_parser<http::string_body>& parser) {
  // When the head declares no body, the parser is done already, and nothing more is read or sent.
  if (parser.is_done()) co_return std::nullopt;
  // The interim line goes out only while a body is still expected, since such a client may hold
  // its body back until it sees it.
  if (beast::iequals(parser.get()[http::field::expect], "100-continue") &&
      !co_await write_all(stream, asio::buffer(continue_line))) {
    co_return "the connection closed";
  }
  auto [error, read] = co_await http::async_read(stream, buffer, parser, as_result);
  // An oversized body or a broken read yields the error's message. That message reaches the
  // service as the body failure and turns keep-alive off.
  if (error) co_return error.message();
  co_return std::nullopt;
}

asio::awaitable<bool> write_response(beast::tcp_stream& stream, mcp::HttpResponse response,
                                     const Exchange& exchange) {
  response.version(exchange.version);
  response.keep_alive(exchange.keep_alive);
  // Sets Content-Length from the body, so a HEAD answer still states the length a GET body would
  // have.
  response.prepare_payload();
  if (exchange.head_only) {
    http::response_serializer<http::string_body> serializer(response);
    auto [error, written] = co_await http::async_write_header(stream, serializer, as_result);
    co_return !error;
  }
  auto [error, written] = co_await http::async_write(stream, response, as_result);
  co_return !error;
}

// HTTP/1.0 knows no chunks: there the end of the connection is the end of the stream.
asio::awaitable<bool> write_stream(beast::tcp_stream& stream, mcp::StreamAnswer answer,
                                   const Exchange& exchange) {
  // Versions are major*10+minor, so only 1.1 and later get chunks. With HTTP/1.0 the head's
  // keep-alive is turned off, so the client takes the connection's close as the stream's end.
  const bool chunked = exchange.version >= 11;
  answer.head.version(exchange.version);
  answer.head.keep_alive(exchange.keep_alive && chunked);
  answer.head.chunked(chunked);
  http::response_serializer<http::empty_body> serializer(answer.head);
  auto [error, written] = co_await http::async_write_header(stream, serializer, as_result);
  if (error) co_return false;
  const auto last_chunk = http::make_chunk_last();
  while (auto piece = co_await answer.events->next()) {
    if (!chunked) {
      if (!co_await write_all(stream, asio::buffer(*piece))) co_return false;
      continue;
    }
    const auto chunk = http::make_chunk(asio::buffer(*piece));
    // The answer to a request is its stream's one event: it leaves with the body's end.
    if (answer.events->ended()) {
      // When the source has ended with this piece, the chunk and the zero-size last chunk leave in
      // one write.
      co_return co_await write_all(stream, beast::buffers_cat(chunk, last_chunk));
    }
    if (!co_await write_all(stream, chunk)) co_return false;
  }
  // Chunked output closes with the last chunk; for HTTP/1.0 nothing more is written here.
  co_return chunked&& co_await write_all(stream, last_chunk);
}

asio::awaitable<bool> answer(beast::tcp_stream& stream, mcp::StreamableHttpService& service,
                             const mcp::HttpRequest& request,
                             std::optional<std::string> body_failure, const Exchange& exchange) {
  // A target the router does not accept gets a 404 with an empty body. Its version 11 is then
  // replaced by the request's.
  if (!routes_to_service(request.target())) {
    co_return co_await write_response(stream, mcp::HttpResponse{http::status::not_found, 11},
                                      exchange);
  }
  // The body failure goes along, so the service decides how to answer a request whose body was not
  // read whole.
  auto reply = co_await service.handle(request, std::move(body_failure));
  if (auto* response = std::get_if<mcp::HttpResponse>(&reply)) {
    co_return co_await write_response(stream, std::move(*response), exchange);
  }
  if (auto* events = std::get_if<mcp::StreamAnswer>(&reply)) {
    co_return co_await write_stream(stream, std::move(*events), exchange);
  }
  // Any other alternative of the reply writes nothing and ends the connection.
  co_return false;
}

}  // namespace

asio::awaitable<void> serve_connection(tcp::socket socket,
                                       std::shared_ptr<mcp::StreamableHttpService> service) {
  boost::system::error_code ignored;
  // Events are small writes that must leave at once, not wait for an acknowledgement.
  socket.set_option(tcp::no_delay(true), ignored);
  beast::tcp_stream stream(std::move(socket));
  // Lives across requests because a read can take bytes past the current request, and the next
  // parser must see them.
  beast::flat_buffer buffer;
  for (;;) {
    // A parser reads a single message, so each request gets a new one, with its limits set before
    // the first read.
    http::request_parser<http::string_body> parser;
    parser.header_limit(header_limit);
    parser.body_limit(body_limit);
    auto [error, read] = co_await http::async_read_header(stream, buffer, parser, as_result);
    // A closed connection or an oversized or malformed head ends the loop without an answer.
    if (error) break;
    auto body_failure = co_await read_body(stream, buffer, parser);
    const auto request = parser.release();
    // After a failed body read, an unknown part of the body is left in the stream, so keep-alive
    // is forced off and the connection carries no further request.
    const Exchange exchange{request.version(), request.keep_alive() && !body_failure,
                            request.method() == http::verb::head};
    if (!co_await answer(stream, *service, request, std::move(body_failure), exchange)) break;
    if (!exchange.keep_alive) break;
  }
  // Shuts down only the sending side, so the client can read all that was sent before it sees the
  // end.
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

}  // namespace quillbox
