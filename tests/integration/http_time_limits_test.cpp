// The HTTP server's time limits, shortened for the test: a head or body that stalls is
// answered 408 and its connection closed, an idle connection is closed without a word, a
// write the client does not take closes the connection, and an event stream that the client
// reads stays open as long as it likes. Bounds below are the limits themselves; bounds above
// leave room for a loaded machine.

#include "errors/result.h"
#include "mcp/protocol/service.h"
#include "support/http_test_memory.h"
#include "support/http_test_raw_client.h"
#include "support/http_test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quillbox::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto head_time = 400ms;
constexpr auto body_gap = 400ms;
constexpr auto idle_time = 600ms;
constexpr auto write_time = 400ms;
constexpr auto slack = 3s;

http_server::ConnectionLimits short_limits() {
  return http_server::ConnectionLimits{.head_time = head_time,
                                       .body_gap = body_gap,
                                       .idle_time = idle_time,
                                       .write_time = write_time};
}

const std::string host = "Host: 127.0.0.1\r\n";

struct Stall {
  std::string what;
  std::string sent;
  // Sent one byte at a time, 100 ms apart, after `sent`.
  std::string trickled;
  std::chrono::milliseconds limit;
};

TEST(HttpTimeLimits, HeadOrBodyThatStallsIsAnswered408AndClosed) {
  const Stall cases[] = {
      {"head trickled a byte at a time", "", "GET /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nX: abc",
       head_time},
      {"head that stops halfway", "GET /mcp HTTP/1.1\r\nHo", "", head_time},
      {"declared body that stops short",
       "POST /mcp HTTP/1.1\r\n" + host + "Content-Length: 100\r\n\r\n0123456789", "", body_gap},
      {"chunked body that stops after a chunk",
       "POST /mcp HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", "",
       body_gap},
  };
  HttpTestServer server(HttpTestServer::tool_server_factory, HttpTestServer::loopback_settings(),
                        short_limits());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawHttpClient raw(server.port());
    const auto started = Clock::now();
    ASSERT_TRUE(raw.send(c.sent));
    for (const char byte : c.trickled) {
      std::this_thread::sleep_for(100ms);
      if (!raw.send(std::string(1, byte))) break;
    }
    const auto answer = raw.read_answer(c.limit + slack);
    const auto waited = Clock::now() - started;
    EXPECT_EQ(answer.status, 408u) << answer.head;
    EXPECT_EQ(answer.body, "Request Timeout");
    EXPECT_TRUE(raw.closed_within(slack));
    EXPECT_GE(waited, c.limit);
    EXPECT_LT(waited, c.limit + slack);
  }
}

TEST(HttpTimeLimits, BodyThatKeepsArrivingIsReadPastTheGapLimit) {
  HttpTestServer server(HttpTestServer::tool_server_factory, HttpTestServer::loopback_settings(),
                        short_limits());
  RawHttpClient raw(server.port());
  ASSERT_TRUE(raw.send("OPTIONS /mcp HTTP/1.1\r\n" + host + "Content-Length: 12\r\n\r\n"));
  for (int i = 0; i < 12; ++i) {
    std::this_thread::sleep_for(body_gap / 4);
    ASSERT_TRUE(raw.send("x"));
  }
  EXPECT_EQ(raw.read_answer(slack).status, 405u);
}

TEST(HttpTimeLimits, IdleConnectionIsClosedWithoutAnAnswer) {
  HttpTestServer server(HttpTestServer::tool_server_factory, HttpTestServer::loopback_settings(),
                        short_limits());
  for (const bool after_a_request : {false, true}) {
    SCOPED_TRACE(after_a_request ? "after a request" : "fresh connection");
    RawHttpClient raw(server.port());
    if (after_a_request) {
      ASSERT_TRUE(raw.send("OPTIONS /mcp HTTP/1.1\r\n" + host + "\r\n"));
      EXPECT_EQ(raw.read_answer(slack).status, 405u);
    }
    // The server's clock starts a moment before this one: once its answer has left.
    EXPECT_FALSE(raw.closed_within(idle_time - 100ms));
    EXPECT_TRUE(raw.closed_within(slack));
    EXPECT_EQ(raw.unread(), "");
  }
}

// Answers every tool call with a result far larger than the socket buffers between the two ends.
class HugeAnswer final : public mcp::Service {
 public:
  std::string_view instructions() const override { return ""; }
  mcp::ResultJson list_tools() const override { return {R"({"tools":[]})"}; }
  boost::asio::awaitable<mcp::Outcome> call_tool(std::string, std::optional<json::Value>,
                                                 mcp::RequestContext) const override {
    co_return mcp::ResultJson{R"({"blob":")" + std::string(64 * 1024 * 1024, 'b') + R"("})"};
  }
};

mcp::SessionFactory huge_answer_factory(const boost::asio::any_io_executor&) {
  return [](const boost::asio::any_io_executor&) -> Result<std::shared_ptr<mcp::Service>> {
    return std::shared_ptr<mcp::Service>(std::make_shared<HugeAnswer>());
  };
}

TEST(HttpTimeLimits, WriteTheClientDoesNotTakeClosesTheConnection) {
  HttpTestServer server(huge_answer_factory, HttpTestServer::loopback_settings(), short_limits());
  HttpTestClient client(server.port());
  const auto id = open_session(client);
  RawHttpClient reader(server.port());
  const std::string body =
      R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"blob"}})";
  ASSERT_TRUE(reader.send("POST /mcp HTTP/1.1\r\n" + host + "Mcp-Session-Id: " + id +
                          "\r\nAccept: application/json, text/event-stream\r\n"
                          "Content-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body));
  // The answer has begun to arrive; from now on nobody reads.
  ASSERT_TRUE(reader.read_until("bbbb", 10s));
  std::this_thread::sleep_for(write_time + 1s);
  // Reading again only now: the server gave up on the connection meanwhile.
  EXPECT_TRUE(reader.closed_within(slack));
  EXPECT_LT(reader.unread().size(), 64u * 1024 * 1024);
  HttpTestClient other(server.port());
  EXPECT_EQ(other.send("DELETE", "/mcp", in_session(id, {})).status, 202u);
}

TEST(HttpTimeLimits, EventStreamThatIsReadOutlivesEveryLimit) {
  auto settings = keep_alive_of(100ms);
  HttpTestServer server(HttpTestServer::tool_server_factory, settings, short_limits());
  HttpTestClient client(server.port());
  const auto id = open_session(client);
  HttpTestClient listener(server.port());
  ASSERT_EQ(listener.open("GET", "/mcp", in_session(id, {{"Accept", "text/event-stream"}})).status,
            200u);
  const auto until = Clock::now() + 2 * idle_time + head_time;
  int comments = 0;
  while (Clock::now() < until) {
    const auto piece = listener.read_piece(slack);
    ASSERT_TRUE(piece && !piece->empty()) << "the stream ended";
    ++comments;
  }
  EXPECT_GE(comments, 5);
}

TEST(HttpTimeLimits, TwoThousandTricklingHeadsAreClosedAtTheLimitAndNewClientsAreServed) {
  constexpr auto limit = 2s;
  auto limits = short_limits();
  limits.head_time = limit;
  HttpTestServer server(HttpTestServer::tool_server_factory, HttpTestServer::loopback_settings(),
                        limits);
  // The fewest seen over a moment: the sanitizers' runtime opens and closes a pipe now and then,
  // on any thread, and one caught open must not count as the server's own.
  long descriptors = open_descriptors();
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(10ms);
    descriptors = std::min(descriptors, open_descriptors());
  }
  std::vector<std::unique_ptr<RawHttpClient>> trickling;
  // Before the first connection: no head's time can have started earlier.
  const auto started = Clock::now();
  for (int i = 0; i < 2000; ++i) {
    // In batches, so that the system's queue of connections not yet accepted never overflows
    // on a loaded machine: a connection dropped from it is retried seconds later.
    if (i % 100 == 0) std::this_thread::sleep_for(10ms);
    trickling.push_back(std::make_unique<RawHttpClient>(server.port()));
    ASSERT_TRUE(trickling.back()->send("GET /mcp HTTP/1.1\r\nX: "));
  }
  std::vector<bool> closed(trickling.size(), false);
  std::size_t open = trickling.size();
  // Generous: on a loaded machine a connection can reach the server seconds after it was made.
  while (open > 0 && Clock::now() < started + limit + 30s) {
    std::this_thread::sleep_for(250ms);
    for (std::size_t i = 0; i < trickling.size(); ++i) {
      if (closed[i]) continue;
      trickling[i]->send("a", 0ms);
      if (trickling[i]->closed_within(0ms)) {
        closed[i] = true;
        --open;
        EXPECT_GE(Clock::now() - started, limit);
      }
    }
  }
  EXPECT_EQ(open, 0u);
  std::size_t timed_out = 0;
  for (auto& raw : trickling)
    timed_out += raw->read_answer(0ms).status == 408;
  EXPECT_EQ(timed_out, trickling.size());
  trickling.clear();
  {
    HttpTestClient newcomer(server.port());
    EXPECT_EQ(newcomer.send("OPTIONS", "/mcp", {}).status, 405u);
  }
  // The server's side of every connection is gone too, the newcomer's once it left.
  for (int i = 0; i < 100 && open_descriptors() > descriptors; ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(open_descriptors(), descriptors);
}

}  // namespace
}  // namespace quillbox::test
