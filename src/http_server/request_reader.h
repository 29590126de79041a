#pragma once
// Reading one request of a connection within the connection's limits. The outcome is the
// whole request, or the refusal to answer before the connection closes (a malformed or
// oversized request, a head or body that stalls), or the end of the connection when there is
// nobody left to answer (the client closed it, or it stayed idle too long between requests).
// The request is read into the connection's room, where it stays until the room reads the next.

#include "http_server/answer.h"
#include "http_server/limits.h"
#include "http_server/request_room.h"
#include "http_server/timed_socket.h"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/status.hpp>

#include <variant>

namespace quillbox::http_server {

struct Received {
  Request& request;
};

struct Refusal {
  boost::beast::http::status status;
};

struct ConnectionEnded {};

using RequestRead = std::variant<Received, Refusal, ConnectionEnded>;

// `buffer` holds what the client sent beyond the previous request; its maximum size bounds
// every line that has to be held whole.
boost::asio::awaitable<RequestRead> read_request(TimedSocket& connection,
                                                 boost::beast::flat_buffer& buffer,
                                                 RequestRoom& room, const ConnectionLimits& limits);

}  // namespace quillbox::http_server
