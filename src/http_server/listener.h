#pragma once
// The listening socket of the HTTP transport, bound to an address text "host:port": a literal
// socket address directly, anything else through the system's resolver (which runs off the
// runtime's worker threads), binding to the first address that takes it.

#include "errors/error.h"
#include "errors/result.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::http_server {

// The bound, listening socket, or why there is none.
using Listener = Result<boost::asio::ip::tcp::acceptor, Error>;

// A decimal port from 0 to 65535.
std::optional<std::uint16_t> parse_port(std::string_view text);

// An IPv4 address and a port, or an IPv6 address in square brackets and a port.
std::optional<boost::asio::ip::tcp::endpoint> parse_socket_address(std::string_view text);

// Tries each endpoint in order; when all fail, the last one's error.
Listener bind_first(const boost::asio::any_io_executor& executor,
                    const std::vector<boost::asio::ip::tcp::endpoint>& endpoints);

boost::asio::awaitable<Listener> bind_listener(std::string bind_addr);

}  // namespace quillbox::http_server
