#include "http_client/answer_head.h"

#include "errors/async_result.h"
#include "http_client/status_line_start.h"

#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/error.hpp>

#include <string_view>

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

namespace quillbox::http_client::detail {
namespace {

// The most read from the socket at once, as Beast's own reads do.
constexpr std::size_t read_step = 64 * 1024;

std::string_view unparsed(const boost::beast::flat_buffer& buffer) {
  const auto bytes = buffer.data();
  return {static_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

error_code put_answer_head(Connection& connection, http::basic_parser<false>& parser,
                           bool& start_judged) {
  auto& buffer = connection.buffer;
  // The parser takes nothing from the buffer before it has a whole status line, so the buffer
  // begins with the answer until its start has been judged.
  if (!start_judged) {
    if (!may_begin_status_line(unparsed(buffer))) return http::error::bad_version;
    start_judged = buffer.size() >= status_line_start_size;
  }
  if (buffer.size() == 0) return head_needs_more;
  error_code error;
  buffer.consume(parser.put(buffer.data(), error));
  // An eager parser may stop for more of the body; the head is there all the same.
  if (error == head_needs_more && parser.is_header_done()) return error_code{};
  return error;
}

asio::mutable_buffer head_read_room(Connection& connection) {
  const auto size = boost::beast::read_size(connection.buffer, read_step);
  if (size == 0) return {};
  return connection.buffer.prepare(size);
}

asio::awaitable<error_code> read_answer_head(Connection& connection,
                                             http::basic_parser<false>& parser) {
  bool start_judged = false;
  for (;;) {
    const auto error = put_answer_head(connection, parser, start_judged);
    if (error != head_needs_more) co_return error;
    const auto room = head_read_room(connection);
    if (room.size() == 0) co_return http::error::buffer_overflow;
    const auto [read_error, read] = co_await connection.async_read_some(room, as_result);
    connection.buffer.commit(read);
    if (read_error) co_return read_error;
  }
}

}  // namespace quillbox::http_client::detail
