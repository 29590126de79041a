#pragma once
// TCP keep-alive probes on a client connection, the one socket option that each operating
// system spells its own way.

#include <boost/asio/ip/tcp.hpp>

#include <chrono>

namespace quillbox::http_client::detail {

// Turns keep-alive on with `idle` before the first probe and `interval` between probes.
// Failures are ignored: the connection works without probes.
void enable_keepalive(boost::asio::ip::tcp::socket& socket, std::chrono::seconds idle,
                      std::chrono::seconds interval);

}  // namespace quillbox::http_client::detail
