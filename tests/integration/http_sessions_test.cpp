// Sessions of the streamable HTTP transport in process: their lifetimes, their independence
// and the event streams that carry their answers.

#include "errors/result.h"
#include "json/typed_read.h"
#include "mcp/protocol/service.h"
#include "support/http_test_server.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace quillbox::test {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Answers a tools/call of "wait" with an empty result, as ping is answered, only after the
// "delay_ms" its arguments ask for; everything else as the server it wraps.
class DelayedCall final : public mcp::Service {
 public:
  // Wraps the server that the session factory made, and passes on every request except a delayed
  // "wait" call.
  explicit DelayedCall(std::shared_ptr<mcp::Service> inner) : inner_(std::move(inner)) {}

  std::string_view instructions() const override { return inner_->instructions(); }
  mcp::ResultJson list_tools() const override { return inner_->list_tools(); }
  asio::awaitable<mcp::Outcome> call_tool(std::string name, std::optional<json::Value> arguments,
                                          mcp::RequestContext context) const override {
    // A "wait" call is delayed only when its "delay_ms" is an unsigned number. Any other call goes
    // to the wrapped server, with its name, arguments and context moved on.
    const auto delay = json::member(arguments.value_or(json::Value()), "delay_ms");
    if (name != "wait" || !delay.is_number_unsigned()) {
      co_return co_await inner_->call_tool(std::move(name), std::move(arguments),
                                           std::move(context));
    }
    // The timer runs on the executor of the coroutine serving this call, so only this call is
    // suspended while the session goes on serving other requests. For example, "delay_ms" of 800
    // makes it wait 800 ms before answering "{}".
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_after(std::chrono::milliseconds(delay.get<unsigned>()));
    co_await timer.async_wait(asio::use_awaitable);
    co_return mcp::ResultJson{"{}"};
  }

 private:
  std::shared_ptr<mcp::Service> inner_;
};

TEST(HttpSessions, DeleteEndsSessionAndItsStreamsAndTheIdIsUnknownAfterwards) {
  HttpTestServer server;
  HttpTestClient client(server.port());
  const auto id = open_session(client);
  HttpTestClient listener(server.port());
  const auto stream =
      listener.open("GET", "/mcp", in_session(id, {{"Accept", "text/event-stream"}}));
  EXPECT_EQ(stream.status, 200u);
  EXPECT_EQ(stream.header("Content-Type"), "text/event-stream");

  // The DELETE is answered 202 with no body. It also ends the GET stream opened on the other
  // connection.
  const auto deleted = client.send("DELETE", "/mcp", in_session(id, {}));
  EXPECT_EQ(deleted.status, 202u);
  EXPECT_EQ(deleted.body, "");
  EXPECT_EQ(listener.read_piece(5s), "");  // the open stream has ended
  EXPECT_EQ(client.send("POST", "/mcp", in_session(id), ping_request(3)).status, 404u);
  EXPECT_EQ(client.send("GET", "/mcp", in_session(id, {{"Accept", "text/event-stream"}})).status,
            404u);
}

TEST(HttpSessions, SessionsHaveServersOfTheirOwnAndOutliveEachOther) {
  // Counts each call of the per-session factory. Two sessions must make two servers, and deleting
  // the first must leave the second still answering.
  auto made = std::make_shared<std::atomic<int>>(0);
  HttpTestServer server([made](const asio::any_io_executor& executor) -> mcp::SessionFactory {
    auto inner = HttpTestServer::tool_server_factory(executor);
    return [made, inner](const asio::any_io_executor& session) {
      ++*made;
      return inner(session);
    };
  });
  HttpTestClient first(server.port());
  HttpTestClient second(server.port());
  const auto one = open_session(first);
  const auto two = open_session(second);
  EXPECT_NE(one, two);
  EXPECT_EQ(made->load(), 2);
  EXPECT_EQ(first.send("DELETE", "/mcp", in_session(one, {})).status, 202u);
  EXPECT_EQ(second.send("POST", "/mcp", in_session(two), ping_request(5)).body, ping_event(5));
}

TEST(HttpSessions, UndecodableMessageIsRefusedWithoutEndingTheSession) {
  HttpTestServer server;
  HttpTestClient client(server.port());
  const auto id = open_session(client);
  // The empty body is answered 415, but the session survives, and the next ping on it is answered
  // normally.
  EXPECT_EQ(client.send("POST", "/mcp", in_session(id), "").status, 415u);
  EXPECT_EQ(client.send("POST", "/mcp", in_session(id), ping_request(4)).body, ping_event(4));
}

TEST(HttpSessions, FailedHandshakeEndsPendingStreamAndRemovesSession) {
  HttpTestServer server;
  HttpTestClient client(server.port());
  const auto started = client.send("POST", "/mcp", mcp_post_headers, initialize_request());
  const auto id = started.header("Mcp-Session-Id").value_or("");
  // A request where the initialized_notification notification belongs: the session fails and ends.
  const auto pending = client.send("POST", "/mcp", in_session(id), ping_request(2));
  // The stream opened for the misplaced request is answered 200 and then ends with an empty body,
  // because the session fails instead of answering it.
  EXPECT_EQ(pending.status, 200u);
  EXPECT_EQ(pending.body, "");
  unsigned status = 0;
  // The session can be removed a moment after its stream ends. This polls up to 100 times, 20 ms
  // apart (about 2 s), until the id is unknown.
  for (int i = 0; i < 100 && status != 404; ++i, std::this_thread::sleep_for(20ms)) {
    status = client.send("POST", "/mcp", in_session(id), ping_request(3)).status;
  }
  EXPECT_EQ(status, 404u);
}

TEST(HttpSessions, OverlappingRequestsAreAnsweredOnTheirOwnStreamsAsTheyFinish) {
  HttpTestServer server(
      [](const asio::any_io_executor& executor) -> mcp::SessionFactory {
        auto inner = HttpTestServer::tool_server_factory(executor);
        return
            [inner](const asio::any_io_executor& session) -> Result<std::shared_ptr<mcp::Service>> {
              auto made = inner(session);
              if (!made) return fail(made.error());
              return std::shared_ptr<mcp::Service>(std::make_shared<DelayedCall>(*made));
            };
      },
      keep_alive_of(100ms));
  HttpTestClient slow(server.port());
  const auto id = open_session(slow);
  const auto opened = slow.open("POST", "/mcp", in_session(id),
                                R"({"jsonrpc":"2.0","id":7,"method":"tools/call",)"
                                R"("params":{"name":"wait","arguments":{"delay_ms":800}}})");
  EXPECT_EQ(opened.status, 200u);
  HttpTestClient quick(server.port());
  // The ping on a second connection must be answered within 500 ms, while the slow call on the
  // same session is still waiting.
  EXPECT_EQ(quick.send("POST", "/mcp", in_session(id), ping_request(8), 500ms).body, ping_event(8));
  std::string body;
  while (auto piece = slow.read_piece(3s)) {
    if (piece->empty()) break;
    body += *piece;
  }
  // Comments keep the stream alive while the request is still running.
  std::string_view rest = body;
  int comments = 0;
  for (; rest.starts_with(":\n\n"); ++comments)
    rest.remove_prefix(3);
  EXPECT_EQ(rest, ping_event(7)) << body;
  // With 800 ms at 100 ms apart, eight comments are expected. The bounds of 4 and 9 allow for when
  // the first one starts and for a loaded machine.
  EXPECT_GE(comments, 4);
  EXPECT_LE(comments, 9);
}

TEST(HttpSessions, IdleStandaloneStreamGetsKeepAliveCommentEvery15Seconds) {
  HttpTestServer server;
  HttpTestClient client(server.port());
  const auto id = open_session(client);
  HttpTestClient listener(server.port());
  // The clock starts before the GET, so the wait measured includes opening the stream.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(listener.open("GET", "/mcp", in_session(id, {{"Accept", "text/event-stream"}})).status,
            200u);
  EXPECT_EQ(listener.read_piece(20s), ":\n\n");
  const auto waited = std::chrono::steady_clock::now() - start;
  // The default interval for a standalone stream is 15 s. The first comment must come no earlier
  // than 14.9 s and no later than 16 s.
  EXPECT_GE(waited, 14900ms);
  EXPECT_LE(waited, 16s);
}

}  // namespace
}  // namespace quillbox::test
