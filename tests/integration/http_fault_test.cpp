// Clients of the streamable HTTP transport that go away in the middle of an event stream:
// the server writes into a closed or reset connection, and must go on serving the session
// and every other one.

#include "main/session_server_factory.h"
#include "support/fake_gateway.h"
#include "support/http_test_server.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillbox::test {
namespace {

using namespace std::chrono_literals;

const HttpHeaders stream_headers = {{"Accept", "text/event-stream"}};

std::string recall_call(int id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"quillbox_recall","arguments":{"query":"q"}}})";
}

std::string recall_event(int id, const std::string& brief) {
  return "data: {\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) +
         R"(,"result":{"content":[{"type":"text","text":")" + brief +
         "\"}],\"isError\":false}}\n\n";
}

// An answer stream's events without the keep-alive comments that a slow call collects first
// (this server sends one every 50 ms).
std::string without_comments(std::string stream) {
  while (stream.starts_with(":\n\n"))
    stream.erase(0, 3);
  return stream;
}

struct Disconnect {
  std::string what;
  std::string method;
  std::string body;
  // The gateway's answer to the call in the body, if it makes one.
  std::optional<Answer> gateway_answer;
  // Pieces of the event stream read before the client goes away.
  int pieces_read;
};

Answer delayed(Answer answer, std::chrono::milliseconds delay) {
  answer.delay = delay;
  return answer;
}

// A session's requests still get their answers, and its stream its comments.
void expect_serving(std::uint16_t port, const std::string& id, int ping_id) {
  HttpTestClient client(port);
  EXPECT_EQ(client.send("POST", "/mcp", in_session(id), ping_request(ping_id)).body,
            ping_event(ping_id));
  HttpTestClient listener(port);
  EXPECT_EQ(listener.open("GET", "/mcp", in_session(id, stream_headers)).status, 200u);
  EXPECT_EQ(listener.read_piece(5s), ":\n\n");
}

TEST(HttpFault, ClientGoneMidStreamLeavesItsSessionAndOthersServing) {
  const std::string big_brief(4 * 1024 * 1024, 'b');
  const Disconnect cases[] = {
      {"standalone stream closed after its head", "GET", "", std::nullopt, 0},
      {"standalone stream closed after a comment", "GET", "", std::nullopt, 1},
      {"answer stream closed before its answer", "POST", recall_call(7),
       delayed(Answer(200, R"({"brief":"late"})"), 300ms), 0},
      // Most of the answer is still unread when the client closes, so the connection is reset
      // while the server is writing the event.
      {"answer stream reset while its event is written", "POST", recall_call(8),
       Answer(200, R"({"brief":")" + big_brief + R"("})"), 1},
  };
  FakeGateway gateway;
  HttpTestServer server(
      [&gateway](const boost::asio::any_io_executor& executor) {
        return program::share_session_server_factory(executor, gateway.url(), std::nullopt);
      },
      keep_alive_of(50ms));
  HttpTestClient owner(server.port());
  const auto id = open_session(owner);
  const auto bystander = open_session(owner);
  HttpTestClient watcher(server.port());
  ASSERT_EQ(watcher.open("GET", "/mcp", in_session(bystander, stream_headers)).status, 200u);

  int ping_id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.gateway_answer) gateway.enqueue(*c.gateway_answer);
    {
      HttpTestClient leaving(server.port());
      const auto headers = c.method == "GET" ? in_session(id, stream_headers) : in_session(id);
      const auto opened = leaving.open(c.method, "/mcp", headers, c.body);
      ASSERT_EQ(opened.status, 200u) << opened.error;
      for (int i = 0; i < c.pieces_read; ++i)
        ASSERT_TRUE(leaving.read_piece(5s));
    }
    expect_serving(server.port(), id, ++ping_id);
    expect_serving(server.port(), bystander, ++ping_id);
  }
  // The late answer goes nowhere and takes nothing with it: the next call is answered. It has
  // an id of its own, because the call with id 7 may still be waiting for its late answer.
  gateway.enqueue(Answer(200, R"({"brief":"again"})"));
  EXPECT_EQ(without_comments(owner.send("POST", "/mcp", in_session(id), recall_call(9)).body),
            recall_event(9, "again"));
  // The other session's stream stayed open all along, carrying comments only.
  const auto carried = watcher.read_piece(5s).value_or("");
  EXPECT_FALSE(carried.empty());
  EXPECT_EQ(carried.find_first_not_of(":\n"), std::string::npos) << carried;
  EXPECT_EQ(gateway.requests().size(), 3u);
  EXPECT_EQ(owner.send("DELETE", "/mcp", in_session(id, {})).status, 202u);
  EXPECT_EQ(owner.send("DELETE", "/mcp", in_session(bystander, {})).status, 202u);
}

}  // namespace
}  // namespace quillbox::test
