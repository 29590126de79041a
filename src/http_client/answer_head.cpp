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

asio::awaitable<error_code> read_answer_head(Connection& connection,
                                             http::basic_parser<false>& parser) {
  auto& buffer = connection.buffer;
  // The parser takes nothing from the buffer before it has a whole status line, so the buffer
  // begins with the answer until its start has been judged.
  bool start_judged = false;
  for (;;) {
    if (!start_judged) {
      if (!may_begin_status_line(unparsed(buffer))) co_return http::error::bad_version;
      start_judged = buffer.size() >= status_line_start_size;
    }
    if (buffer.size() > 0) {
      error_code error;
      buffer.consume(parser.put(buffer.data(), error));
      // An eager parser may stop for more of the body; the head is there all the same.
      if (error != http::error::need_more || parser.is_header_done()) {
        co_return error == http::error::need_more ? error_code{} : error;
      }
    }
    const auto size = boost::beast::read_size(buffer, read_step);
    if (size == 0) co_return http::error::buffer_overflow;
    const auto [error, read] = co_await connection.async_read_some(buffer.prepare(size), as_result);
    buffer.commit(read);
    if (error) co_return error;
  }
}

}  // namespace quillbox::http_client::detail
