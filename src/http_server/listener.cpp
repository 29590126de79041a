/*
 * Turns a bind address into a listening acceptor. A literal "ipv4:port" or "[ipv6]:port" is bound
 * directly. Anything else is resolved as "host:port", and the resolved endpoints are tried in
 * order until one binds. Failure comes back as an Error holding the most recent message.
 */
#include "http_server/listener.h"

#include "errors/async_result.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <cctype>

namespace quillbox::http_server {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

constexpr std::string_view invalid_socket_address = "invalid socket address";
constexpr std::string_view invalid_port = "invalid port value";
constexpr std::string_view no_address = "could not resolve to any address";

// Each step runs only if the one before succeeded, and the first error is returned.
boost::system::error_code try_bind(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
  boost::system::error_code error;
  acceptor.open(endpoint.protocol(), error);
  // Allows binding a port whose earlier sockets still linger after closing.
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(tcp::acceptor::max_listen_connections, error);
  return error;
}

}  // namespace

std::optional<std::uint16_t> parse_port(std::string_view text) {
  // Five digits at most keep stoul far from overflow, and the digit check rejects the signs and
  // blanks stoul would take. "65536" passes both checks and is caught by the range check below,
  // while "0" is accepted.
  if (text.empty() || text.size() > 5) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(c) != 0; })) {
    return std::nullopt;
  }
  const auto value = std::stoul(std::string(text));
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<tcp::endpoint> parse_socket_address(std::string_view text) {
  // The last colon splits host from port, so "[::1]:8080" gives host "[::1]" and port "8080".
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto port = parse_port(text.substr(colon + 1));
  if (!port) return std::nullopt;
  const auto host = text.substr(0, colon);
  boost::system::error_code error;
  // A bracketed host is parsed as IPv6 without its brackets. Any other host must be a dotted IPv4
  // literal, so a host name yields nullopt and is left for resolution.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const auto address =
        asio::ip::make_address_v6(std::string(host.substr(1, host.size() - 2)), error);
    if (error) return std::nullopt;
    return tcp::endpoint(address, *port);
  }
  const auto address = asio::ip::make_address_v4(std::string(host), error);
  if (error) return std::nullopt;
  return tcp::endpoint(address, *port);
}

Listener bind_first(const asio::any_io_executor& executor,
                    const std::vector<tcp::endpoint>& endpoints) {
  // An empty endpoint list returns this message unchanged.
  Error last{std::string(no_address), {}};
  for (const auto& endpoint : endpoints) {
    tcp::acceptor acceptor(executor);
    const auto failure = try_bind(acceptor, endpoint);
    if (!failure) return acceptor;
    // Each failure replaces the one before, so only the last endpoint's message is returned.
    last = Error{failure.message(), {}};
  }
  return last;
}

asio::awaitable<Listener> bind_listener(std::string bind_addr) {
  const auto executor = co_await asio::this_coro::executor;
  if (const auto endpoint = parse_socket_address(bind_addr)) {
    // A literal address still goes through bind_first, so a failure to bind it carries the
    // system's message.
    co_return bind_first(executor, {*endpoint});
  }
  const auto colon = bind_addr.rfind(':');
  // The text did not parse as a literal, so the checks repeat to report which part is wrong: first
  // a missing colon, then a bad port.
  if (colon == std::string::npos) co_return Error{std::string(invalid_socket_address), {}};
  const auto port = parse_port(std::string_view(bind_addr).substr(colon + 1));
  if (!port) co_return Error{std::string(invalid_port), {}};
  const auto host = bind_addr.substr(0, colon);
  // The resolver takes an empty host for "no host" and answers with loopback addresses; as a
  // name to look up, the empty text is unknown.
  if (host.empty())
    co_return Error{boost::system::error_code(asio::error::host_not_found).message(), {}};
  TcpResolver resolver(executor);
  // The port is passed as a decimal service string, and a resolution error is returned as its
  // message.
  auto [error, results] = co_await resolver.async_resolve(host, std::to_string(*port));
  if (error) co_return Error{error.message(), {}};
  std::vector<tcp::endpoint> endpoints;
  for (const auto& entry : results)
    endpoints.push_back(entry.endpoint());
  co_return bind_first(executor, endpoints);
}

}  // namespace quillbox::http_server
