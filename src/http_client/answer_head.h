#pragma once
// Reading the head of an answer (its status line and headers) from a connection into a parser,
// with the bytes already read first. A peer that speaks another protocol is found out from its
// first bytes, as they arrive: the read fails as soon as they cannot begin an HTTP/1.x status
// line, where a parser alone would wait for the end of a head that never comes. Body bytes read
// along with the head stay in the connection's buffer or, for an eager parser, in its body.
// Internal to the client module.

#include "http_client/connection.h"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

namespace quillbox::http_client::detail {

// http::error::need_more made once: a comparison with the enumerator makes an error code, through
// a call, each time, and a head is judged by it at every step.
inline const boost::system::error_code head_needs_more = boost::beast::http::error::need_more;

// Gives the parser what the connection's buffer holds, after judging the answer's first bytes;
// no error once the parser holds a whole head, http::error::need_more while it does not, or why
// not, as for `read_answer_head`. `start_judged` is false for a new answer and is kept by the
// caller from one call to the next. Lets an answer that has arrived whole be parsed where it
// lies, without a coroutine.
boost::system::error_code put_answer_head(Connection& connection,
                                          boost::beast::http::basic_parser<false>& parser,
                                          bool& start_judged);

// Room in the connection's buffer for the next read of a head, as much as Beast's own reads
// take; empty when the bytes not yet parsed are at their limit (http::error::buffer_overflow).
boost::asio::mutable_buffer head_read_room(Connection& connection);

// Completes once the parser holds a whole head, or with why not: the bytes are not HTTP
// (http::error::bad_version), the parser refused them, or the read failed.
boost::asio::awaitable<boost::system::error_code>
read_answer_head(Connection& connection, boost::beast::http::basic_parser<false>& parser);

}  // namespace quillbox::http_client::detail
