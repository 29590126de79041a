#pragma once
// One HTTP/1.1 connection: requests are read one after another within the connection's
// limits, routed to the mounted handler, and answered in order, until the client closes the
// connection, an answer says it is the last, a request is refused, or a limit runs out. Between
// two requests, a connection whose answers keep coming from work on another executor goes on in
// a task there, with the bytes it has read already (home_streak.h).

#include "http_server/limits.h"
#include "http_server/router.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string_view>

namespace quillbox::http_server {

// The log target of the server's own events: its accept loop, and an exception that escapes a
// connection's task.
inline constexpr std::string_view server_target = "http::server";

boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket,
                                              std::shared_ptr<const Mount> mount,
                                              ConnectionLimits limits);

}  // namespace quillbox::http_server
