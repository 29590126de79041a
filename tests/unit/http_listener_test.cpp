/*
 * Tests how the listener parses a port and a literal socket address, and tests bind_first.
 * bind_first tries endpoints in order, returns the first acceptor that binds, and otherwise
 * reports the error from the last endpoint tried.
 */
#include "http_server/listener.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillbox {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

TEST(HttpListener, PortIsADecimalNumberUpTo65535) {
  // Only plain decimal digits are accepted, leading zeros included. A sign, surrounding spaces, an
  // empty text or any value above 65535 is rejected.
  const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> cases = {
      {"0", 0},     {"7880", 7880}, {"65535", 65535}, {"007", 7},  {"65536", {}}, {"", {}},
      {"http", {}}, {"-1", {}},     {"+80", {}},      {" 80", {}}, {"80 ", {}},   {"100000", {}},
  };
  for (const auto& [text, port] : cases)
    EXPECT_EQ(http_server::parse_port(text), port) << text;
}

TEST(HttpListener, LiteralSocketAddressesAreIpv4OrBracketedIpv6WithPort) {
  // The address must be a four-part dotted IPv4 address without leading zeros, or an IPv6 address
  // in brackets, followed by a non-empty numeric port. Names are not resolved.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"0.0.0.0:7880", "0.0.0.0:7880"},
      {"127.0.0.1:0", "127.0.0.1:0"},
      {"[::]:7880", "[::]:7880"},
      {"[::1]:80", "[::1]:80"},
      {"localhost:7880", {}},
      {"::1:80", {}},
      {"[::1]", {}},
      {"0.0.0.0:", {}},
      {"0.0.0.0:port", {}},
      {"01.2.3.4:80", {}},
      {"1.2.3:80", {}},
      {":7880", {}},
  };
  for (const auto& [text, expected] : cases) {
    const auto endpoint = http_server::parse_socket_address(text);
    std::optional<std::string> shown;
    if (endpoint) {
      const auto address = endpoint->address();
      // IPv6 addresses are shown in brackets so the shown text reads like the input.
      shown = (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" +
              std::to_string(endpoint->port());
    }
    EXPECT_EQ(shown, expected) << text;
  }
}

TEST(HttpListener, BindsTheFirstEndpointThatTakesItAndReportsTheLastFailure) {
  asio::io_context io;
  const tcp::endpoint any_port(asio::ip::make_address_v4("127.0.0.1"), 0);
  // Port 0 gets a port chosen by the system. The acceptor is held open so that port stays in use
  // for the rest of the test.
  auto held = *http_server::bind_first(io.get_executor(), {any_port});
  const auto taken = held.local_endpoint();

  // The taken port fails to bind and any_port binds, so the result lands on a different port.
  auto second = http_server::bind_first(io.get_executor(), {taken, any_port});
  ASSERT_TRUE(second);
  EXPECT_NE(second->local_endpoint().port(), taken.port());

  const tcp::endpoint foreign(asio::ip::make_address_v4("192.0.2.1"), 0);
  auto failed = http_server::bind_first(io.get_executor(), {foreign, taken});
  ASSERT_FALSE(failed);
  // Neither endpoint binds, and the message comes from the taken port, the last one tried.
  EXPECT_EQ(failed.error().message, "Address already in use");

  auto none = http_server::bind_first(io.get_executor(), {});
  ASSERT_FALSE(none);
  // An empty endpoint list reports a message of its own, since no bind was attempted.
  EXPECT_EQ(none.error().message, "could not resolve to any address");
}

}  // namespace
}  // namespace quillbox
