#include "http_server/request_reader.h"

#include "errors/async_result.h"
#include "http_server/parser_reads.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

#include <cctype>
#include <optional>

namespace quillbox::http_server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

constexpr std::string_view continue_line = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::size_t first_read_size = 4096;

// True when the request line is well formed but names a version other than 1.0 and 1.1,
// which the parser refuses as it refuses a malformed one.
bool names_other_version(const beast::flat_buffer& buffer) {
  const std::string_view received(static_cast<const char*>(buffer.data().data()),
                                  buffer.data().size());
  const auto line = received.substr(0, received.find("\r\n"));
  if (line.size() < 9) return false;
  const auto version = line.substr(line.size() - 9);
  return version.starts_with(" HTTP/") && std::isdigit(static_cast<unsigned char>(version[6])) &&
         version[7] == '.' && std::isdigit(static_cast<unsigned char>(version[8]));
}

// A failed read: a status when there is someone to tell, the end otherwise.
RequestRead read_failure(const boost::system::error_code& error, bool expired,
                         const beast::flat_buffer& buffer) {
  if (expired) return Refusal{http::status::request_timeout};
  if (error == http::error::bad_version && names_other_version(buffer)) {
    return Refusal{http::status::http_version_not_supported};
  }
  if (error == http::error::header_limit || error == http::error::buffer_overflow) {
    return Refusal{http::status::request_header_fields_too_large};
  }
  if (error == http::error::body_limit) return Refusal{http::status::payload_too_large};
  const bool malformed =
      error.category() == http::make_error_code(http::error::bad_method).category();
  if (!malformed || error == http::error::end_of_stream || error == http::error::partial_message) {
    return ConnectionEnded{};
  }
  return Refusal{http::status::bad_request};
}

// What the parser lets through but a request must not have. The parser has named every field
// already, in any case of its name: one walk over them costs less than a search per name.
std::optional<Refusal> check_head(const RequestParser& parser) {
  const auto& head = parser.get();
  std::size_t hosts = 0;
  bool encoded = false;
  bool length = false;
  for (const auto& field : head) {
    const auto name = field.name();
    hosts += name == http::field::host;
    encoded = encoded || name == http::field::transfer_encoding;
    length = length || name == http::field::content_length;
  }
  if (hosts > 1 || (head.version() == 11 && hosts == 0) ||
      (encoded && (length || !parser.chunked()))) {
    return Refusal{http::status::bad_request};
  }
  return std::nullopt;
}

// Reads the first bytes of a request, waiting as long as a connection may stay idle. A read,
// not a wait for readiness: a wait may complete with nothing to read.
asio::awaitable<bool> first_bytes_arrived(TimedSocket& connection, beast::flat_buffer& buffer,
                                          const ConnectionLimits& limits) {
  connection.limit(limits.idle_time);
  auto [error, read] = co_await connection.async_read_some(
      buffer.prepare(beast::read_size(buffer, first_read_size)), as_result);
  buffer.commit(read);
  co_return !error;
}

bool expects_continue(const RequestParser& parser) {
  return beast::iequals(parser.get()[http::field::expect], "100-continue");
}

// A request nearly always comes whole in one read. Its head and body are then parsed where they
// lie, as read_header and read_body would parse them first, and no coroutine is started to read
// the rest: each would cost a frame and a resumption per request.

// True when the head is whole or the parser failed; false when read_header has to go on.
bool head_parsed_now(beast::flat_buffer& buffer, RequestParser& parser, ParserRead& head) {
  return buffer.size() > 0 && parse_buffered(buffer, parser, head) &&
         (head.error || parser.is_header_done());
}

// True when the body has ended or the parser failed; false when read_body has to go on, as it
// has to when a 100 Continue must go out before the body.
bool body_parsed_now(TimedSocket& connection, beast::flat_buffer& buffer, RequestParser& parser,
                     const ConnectionLimits& limits, ParserRead& body) {
  if (parser.is_done()) return true;
  if (buffer.size() == 0 || expects_continue(parser)) return false;
  connection.limit(limits.body_gap);
  return parse_buffered(buffer, parser, body) && (body.error || parser.is_done());
}

asio::awaitable<std::optional<RequestRead>> read_body(TimedSocket& connection,
                                                      beast::flat_buffer& buffer,
                                                      RequestParser& parser,
                                                      const ConnectionLimits& limits) {
  if (expects_continue(parser)) {
    connection.limit(limits.write_time);
    auto [error, written] =
        co_await asio::async_write(connection, asio::buffer(continue_line), as_result);
    if (error) co_return ConnectionEnded{};
  }
  while (!parser.is_done()) {
    connection.limit(limits.body_gap);
    const auto read = co_await read_some(connection, buffer, parser);
    if (read.error) co_return read_failure(read.error, connection.expired(), buffer);
  }
  co_return std::nullopt;
}

}  // namespace

asio::awaitable<RequestRead> read_request(TimedSocket& connection, beast::flat_buffer& buffer,
                                          RequestRoom& room, const ConnectionLimits& limits) {
  if (buffer.size() == 0 && !co_await first_bytes_arrived(connection, buffer, limits)) {
    co_return ConnectionEnded{};
  }
  auto& parser = room.next_parser();
  parser.header_limit(static_cast<std::uint32_t>(limits.head_bytes));
  parser.body_limit(limits.body_bytes);
  connection.limit(limits.head_time);
  ParserRead head;
  if (!head_parsed_now(buffer, parser, head)) {
    const auto rest = co_await read_header(connection, buffer, parser);
    head.parsed += rest.parsed;
    head.error = rest.error;
  }
  if (head.error) co_return read_failure(head.error, connection.expired(), buffer);
  if (auto refusal = check_head(parser)) co_return *refusal;
  // Chunk-size lines count against the head's cap with the head itself.
  auto& chunk_lines = room.chunk_lines();
  chunk_lines.start(head.parsed, limits.head_bytes);
  parser.on_chunk_header(chunk_lines);
  ParserRead body;
  if (!body_parsed_now(connection, buffer, parser, limits, body)) {
    if (auto failure = co_await read_body(connection, buffer, parser, limits)) co_return *failure;
  } else if (body.error) {
    co_return read_failure(body.error, connection.expired(), buffer);
  }
  connection.unlimited();
  co_return Received{parser.get()};
}

}  // namespace quillbox::http_server
