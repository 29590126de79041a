#pragma once
// Feeding a request parser from a connection, step for step as Beast's http::async_read_some
// and http::async_read_header do (the same reads, sizes, end-of-stream and overflow errors),
// except that what the buffer already holds is parsed at once: a request that came whole in
// one read is parsed without going round the event loop once for its head and once more for
// its body.

#include "http_server/timed_socket.h"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>

#include <cstddef>

namespace quillbox::http_server {

struct ParserRead {
  boost::system::error_code error;
  // The bytes the parser took from the buffer.
  std::size_t parsed = 0;
};

// Parses what `buffer` holds without reading, adding to `outcome`: true when that settled the
// step `read_some` takes (the parser took some bytes or failed), false when `read_some` would
// read on. A caller that tries this first starts no coroutine for bytes it has already.
bool parse_buffered(boost::beast::flat_buffer& buffer,
                    boost::beast::http::basic_parser<true>& parser, ParserRead& outcome);

// Parses what `buffer` holds, reading more while the parser needs more, until it has taken
// some bytes or failed.
boost::asio::awaitable<ParserRead> read_some(TimedSocket& connection,
                                             boost::beast::flat_buffer& buffer,
                                             boost::beast::http::basic_parser<true>& parser);

// Parses and reads until the parser has the whole head.
boost::asio::awaitable<ParserRead> read_header(TimedSocket& connection,
                                               boost::beast::flat_buffer& buffer,
                                               boost::beast::http::basic_parser<true>& parser);

}  // namespace quillbox::http_server
