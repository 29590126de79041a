/*
 * Feeds a request parser from the bytes already in the buffer, reading from the connection only
 * when those do not settle a step. parse_buffered moves bytes from buffer to parser, read_some
 * adds reads around it, and read_header repeats read_some, so all three share the buffer's
 * unparsed tail and the parser's state.
 */
#include "http_server/parser_reads.h"

#include "errors/async_result.h"

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/error.hpp>

namespace quillbox::http_server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// The most one read asks for, as Beast's reads ask.
constexpr std::size_t read_size_cap = 65536;

}  // namespace

bool parse_buffered(beast::flat_buffer& buffer, http::basic_parser<true>& parser,
                    ParserRead& outcome) {
  // Taken bytes are consumed at once, so the buffer always begins at the first unparsed byte; only
  // need_more sends read_some back to the socket.
  const auto used = parser.put(buffer.data(), outcome.error);
  outcome.parsed += used;
  buffer.consume(used);
  return outcome.error != http::error::need_more;
}

asio::awaitable<ParserRead> read_some(TimedSocket& connection, beast::flat_buffer& buffer,
                                      http::basic_parser<true>& parser) {
  ParserRead outcome;
  if (buffer.size() > 0 && parse_buffered(buffer, parser, outcome)) co_return outcome;
  for (;;) {
    // Zero once the buffer has reached its maximum size: nothing more fits, so the step fails with
    // buffer_overflow.
    const auto size = beast::read_size(buffer, read_size_cap);
    if (size == 0) {
      outcome.error = http::error::buffer_overflow;
      co_return outcome;
    }
    auto [error, read] = co_await connection.async_read_some(buffer.prepare(size), as_result);
    // Committed before the error is looked at, so bytes that arrived with an error stay in the
    // buffer.
    buffer.commit(read);
    if (error == asio::error::eof) {
      // No byte of a message yet: end_of_stream, a close between requests.
      if (!parser.got_some()) {
        outcome.error = http::error::end_of_stream;
        co_return outcome;
      }
      // The parser decides whether the end of the stream ends the message.
      outcome.error = {};
      parser.put_eof(outcome.error);
      co_return outcome;
    }
    if (error) {
      outcome.error = error;
      co_return outcome;
    }
    if (parse_buffered(buffer, parser, outcome)) co_return outcome;
  }
}

asio::awaitable<ParserRead> read_header(TimedSocket& connection, beast::flat_buffer& buffer,
                                        http::basic_parser<true>& parser) {
  ParserRead outcome;
  // Stops at the first error; parsed sums the bytes taken by every step.
  while (!parser.is_header_done()) {
    const auto step = co_await read_some(connection, buffer, parser);
    outcome.parsed += step.parsed;
    outcome.error = step.error;
    if (outcome.error) break;
  }
  co_return outcome;
}

}  // namespace quillbox::http_server
