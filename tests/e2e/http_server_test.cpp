// The built program with QUILLBOX_MCP_TRANSPORT=http, driven over loopback like a client.

#include "support/child_process.h"
#include "support/fake_gateway.h"
#include "support/http_test_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

namespace quillbox::test {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// End-to-end tests that run the built program with the HTTP transport as a child process and drive
// it over loopback with HttpTestClient. The gateway URL points at a closed port, so no test here
// needs a gateway. The tests cover a full session from initialize to delete, a delete during the
// handshake, how a configured port of 0 is logged, and start-up failures that end with exit status
// 1. A wait result of 128 + SIGKILL means the child was still serving and had to be killed.
std::map<std::string, std::string> http_environment(const std::string& host,
                                                    const std::string& port) {
  return test_environment({{"QUILLBOX_MCP_TRANSPORT", "http"},
                           {"QUILLBOX_MCP_HOST", host},
                           {"QUILLBOX_MCP_PORT", port},
                           {"QUILLBOX_GATEWAY_URL", closed_port_url()}});
}

// Polls up to 500 times with a 20 ms pause between tries, about ten seconds, until the child's
// listener accepts a connection.
bool accepts_connections(std::uint16_t port) {
  asio::io_context io;
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  for (int attempt = 0; attempt < 500; ++attempt, std::this_thread::sleep_for(20ms)) {
    asio::ip::tcp::socket socket(io);
    boost::system::error_code error;
    socket.connect(endpoint, error);
    if (!error) return true;
  }
  return false;
}

// With no newline, find gives npos and the whole text is returned.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

std::regex listening_line(const std::string& address) {
  return std::regex(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO quillbox_mcp: MCP HTTP server listening on )" +
      std::regex_replace(address, std::regex(R"(\.)"), R"(\.)"));
}

TEST(HttpServer, ServesSessionsUntilEndedFromOutsideAndLogsTheConfiguredAddress) {
  const auto port = std::to_string(closed_port());
  ChildProcess child(QUILLBOX_BINARY, http_environment("127.0.0.1", port));
  ASSERT_TRUE(accepts_connections(static_cast<std::uint16_t>(std::stoi(port))));
  HttpTestClient client(static_cast<std::uint16_t>(std::stoi(port)));
  // The answer must echo the requested protocol version "2024-11-05" as a single SSE data event.
  const auto started =
      client.send("POST", "/mcp", mcp_post_headers, initialize_request(1, "2024-11-05"));
  EXPECT_EQ(started.status, 200u);
  EXPECT_EQ(started.body, "data: " + initialize_answer(1, "2024-11-05") + "\n\n");
  const auto id = started.header("Mcp-Session-Id").value_or("");
  // The session id must be exactly 36 characters long.
  EXPECT_EQ(id.size(), 36u);
  // The notification is accepted with 202, and no answer event is sent for it.
  EXPECT_EQ(client.send("POST", "/mcp", in_session(id), initialized_notification).status, 202u);
  EXPECT_EQ(client.send("POST", "/mcp", in_session(id), ping_request(2)).body, ping_event(2));
  EXPECT_EQ(client.send("DELETE", "/mcp", in_session(id, {})).status, 202u);

  // After the session is deleted the program keeps running, so the timed wait ends by killing it.
  EXPECT_EQ(child.wait(300ms), 128 + SIGKILL);  // still serving: it had to be killed
  EXPECT_TRUE(
      std::regex_match(first_line(child.stderr_text()), listening_line("127.0.0.1:" + port)))
      << child.stderr_text();
}

// The session is deleted before the initialized notification is sent, so the handshake is cut
// short.
TEST(HttpServer, DeleteDuringTheHandshakeEndsTheSessionQuietly) {
  const auto port = closed_port();
  ChildProcess child(QUILLBOX_BINARY, http_environment("127.0.0.1", std::to_string(port)));
  ASSERT_TRUE(accepts_connections(port));
  HttpTestClient client(port);
  const auto started = client.send("POST", "/mcp", mcp_post_headers, initialize_request());
  const auto id = started.header("Mcp-Session-Id").value_or("");
  EXPECT_EQ(client.send("DELETE", "/mcp", in_session(id, {})).status, 202u);
  // The deleted id is no longer known, so the request gets a 404.
  EXPECT_EQ(client.send("POST", "/mcp", in_session(id), ping_request(2)).status, 404u);
  EXPECT_EQ(child.wait(300ms), 128 + SIGKILL);
  const auto log = child.stderr_text();
  EXPECT_EQ(log.find(" ERROR "), std::string::npos) << log;
  EXPECT_NE(log.find(" INFO mcp::transport: Session " + id +
                     " closed during its handshake: connection closed: initialize notification"),
            std::string::npos)
      << log;
}

// The child is never connected to; only its first log line is checked, which must show the
// configured port 0.
TEST(HttpServer, LogsPortZeroAsConfiguredNotAsChosen) {
  ChildProcess child(QUILLBOX_BINARY, http_environment("127.0.0.1", "0"));
  EXPECT_EQ(child.wait(500ms), 128 + SIGKILL);
  EXPECT_TRUE(std::regex_match(first_line(child.stderr_text()), listening_line("127.0.0.1:0")))
      << child.stderr_text();
}

TEST(HttpServer, BindFailureIsReportedWithExitStatusOne) {
  asio::io_context io;
  // Binding port 0 lets the system choose a free port, which this acceptor then holds so that the
  // child's bind to it fails.
  asio::ip::tcp::acceptor held(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  const auto taken = std::to_string(held.local_endpoint().port());
  // The cases are a port that is not a number, a port above 65535 and a port already in use, each
  // with the exact text expected on stderr.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"127.0.0.1", "http", "Error: invalid port value\n"},
      {"0.0.0.0", "65536", "Error: invalid port value\n"},
      {"127.0.0.1", taken, "Error: Address already in use\n"},
  };
  for (const auto& [host, port, report] : cases) {
    ChildProcess child(QUILLBOX_BINARY, http_environment(host, port));
    // Waits with no timeout: the child must exit on its own, with status 1.
    EXPECT_EQ(child.wait(), 1) << port;
    EXPECT_EQ(child.stderr_text(), report) << port;
  }
}

}  // namespace
}  // namespace quillbox::test
