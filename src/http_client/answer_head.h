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

namespace quillbox::http_client::detail {

// Completes once the parser holds a whole head, or with why not: the bytes are not HTTP
// (http::error::bad_version), the parser refused them, or the read failed.
boost::asio::awaitable<boost::system::error_code>
read_answer_head(Connection& connection, boost::beast::http::basic_parser<false>& parser);

}  // namespace quillbox::http_client::detail
