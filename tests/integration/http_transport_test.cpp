// The streamable HTTP transport in process: the real listener, router, service and sessions on
// an io_context of the test's own, driven over loopback by a plain HTTP client.

#include "json/json_read.h"
#include "main/http_listener.h"
#include "main/http_server.h"
#include "main/session_server_factory.h"
#include "mcp/http_service.h"
#include "support/fake_gateway.h"
#include "support/http_test_client.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

namespace quillbox::testing {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

const HttpHeaders post_headers = {{"Accept", "application/json, text/event-stream"},
                                  {"Content-Type", "application/json"}};

std::string initialize(int id = 1) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
}

const std::string initialize_answer =
    R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-03-26","capabilities":{"tools":{}},"serverInfo":{"name":"quillbox-mcp-protocol","version":"0.1.0"},"instructions":"Quillbox is your Artificial Brain. Use quillbox_ingest to store knowledge and quillbox_recall to retrieve relevant context for your current task."}})";
const std::string initialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

std::string ping(int id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})";
}
std::string ping_event(int id) {
  return "data: {\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"result\":{}}\n\n";
}

HttpHeaders with(HttpHeaders headers, const HttpHeaders& more) {
  headers.insert(headers.end(), more.begin(), more.end());
  return headers;
}

HttpHeaders in_session(const std::string& id, HttpHeaders headers = post_headers) {
  return with(std::move(headers), {{"Mcp-Session-Id", id}});
}

// Answers "ping" only after the "delay_ms" its parameters ask for; everything else as the
// server it wraps.
class DelayedPing final : public mcp::Service {
 public:
  explicit DelayedPing(std::shared_ptr<mcp::Service> inner) : inner_(std::move(inner)) {}

  asio::awaitable<mcp::Outcome> handle_request(mcp::ClientRequest request,
                                               mcp::RequestContext context) override {
    const auto delay = json::member(request.params, "delay_ms");
    if (request.method == "ping" && delay.is_number_unsigned()) {
      asio::steady_timer timer(co_await asio::this_coro::executor);
      timer.expires_after(std::chrono::milliseconds(delay.get<unsigned>()));
      co_await timer.async_wait(asio::use_awaitable);
    }
    co_return co_await inner_->handle_request(std::move(request), std::move(context));
  }
  void handle_notification(const mcp::ClientNotification& notification) override {
    inner_->handle_notification(notification);
  }

 private:
  std::shared_ptr<mcp::Service> inner_;
};

// The HTTP server on 127.0.0.1 at an ephemeral port, served by a pool of threads.
class Server {
 public:
  using MakeFactory = std::function<mcp::SessionFactory(const asio::any_io_executor&)>;

  explicit Server(MakeFactory make_factory = tool_servers,
                  std::chrono::steady_clock::duration keep_alive = 15s) {
    const asio::ip::tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), 0);
    auto listener = bind_first(io_.get_executor(), {loopback});
    auto& acceptor = std::get<asio::ip::tcp::acceptor>(listener);
    port_ = acceptor.local_endpoint().port();
    auto service = std::make_shared<mcp::StreamableHttpService>(
        io_.get_executor(), make_factory(io_.get_executor()), keep_alive);
    asio::co_spawn(io_, run_http_server(std::move(acceptor), std::move(service)), asio::detached);
    for (int i = 0; i < 4; ++i)
      threads_.emplace_back([this] { io_.run(); });
  }
  ~Server() {
    io_.stop();
    for (auto& thread : threads_)
      thread.join();
  }

  std::uint16_t port() const { return port_; }

  static mcp::SessionFactory tool_servers(const asio::any_io_executor& executor) {
    return share_session_server_factory(executor, closed_port_url(), std::nullopt);
  }

 private:
  asio::io_context io_;
  std::vector<std::thread> threads_;
  std::uint16_t port_ = 0;
};

// Initializes a session over `client` and gives its id.
std::string open_session(HttpTestClient& client) {
  const auto reply = client.send("POST", "/mcp", post_headers, initialize());
  EXPECT_EQ(reply.status, 200u) << reply.body << reply.error;
  const auto id = reply.header("Mcp-Session-Id").value_or("");
  EXPECT_EQ(client.send("POST", "/mcp", in_session(id), initialized).status, 202u);
  return id;
}

TEST(HttpTransport, InitializeStartsSessionWhoseRequestsAreAnsweredOnEventStreams) {
  Server server;
  HttpTestClient client(server.port());
  const auto started = client.send("POST", "/mcp", post_headers, initialize());
  EXPECT_EQ(started.status, 200u);
  EXPECT_EQ(started.header("Content-Type"), "text/event-stream");
  EXPECT_EQ(started.header("Cache-Control"), "no-cache");
  EXPECT_EQ(started.body, "data: " + initialize_answer + "\n\n");
  const auto id = started.header("Mcp-Session-Id").value_or("");
  EXPECT_TRUE(std::regex_match(
      id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;

  const auto accepted = client.send("POST", "/mcp", in_session(id), initialized);
  EXPECT_EQ(accepted.status, 202u);
  EXPECT_EQ(accepted.body, "");
  const auto answered = client.send("POST", "/mcp", in_session(id), ping(2));
  EXPECT_EQ(answered.status, 200u);
  EXPECT_EQ(answered.header("Content-Type"), "text/event-stream");
  EXPECT_EQ(answered.body, ping_event(2));
  // A response of the client's carries no request: accepted like a notification.
  EXPECT_EQ(
      client.send("POST", "/mcp", in_session(id), R"({"jsonrpc":"2.0","id":"s1","result":{}})")
          .status,
      202u);
}

struct Refusal {
  std::string name;
  std::string method;
  std::string target;
  HttpHeaders headers;
  std::string body;
  unsigned status;
  std::string text;
};

TEST(HttpTransport, RefusedRequestsGetTheirStatusAndExactText) {
  const std::string json_only_accept = "application/json";
  const HttpHeaders json_type = {{"Content-Type", "application/json"}};
  const HttpHeaders sse_accept = {{"Accept", "text/event-stream"}};
  const std::string post_406 =
      "Not Acceptable: Client must accept both application/json and text/event-stream";
  const std::string post_415 = "Unsupported Media Type: Content-Type must be application/json";
  const std::string unknown = "Not Found: Session not found";
  const std::string id_required = "Unauthorized: Session ID is required";
  const std::string forbidden = "Forbidden: Origin not allowed";
  const std::string stranger = "00000000-0000-4000-8000-000000000000";
  const std::vector<Refusal> cases = {
      {"accept json only", "POST", "/mcp", with(json_type, {{"Accept", json_only_accept}}),
       initialize(), 406, post_406},
      {"accept in capitals", "POST", "/mcp",
       with(json_type, {{"Accept", "Application/JSON, Text/Event-Stream"}}), initialize(), 406,
       post_406},
      {"no accept", "POST", "/mcp", json_type, initialize(), 406, post_406},
      {"text body",
       "POST",
       "/mcp",
       {{"Accept", "application/json, text/event-stream"}, {"Content-Type", "text/plain"}},
       initialize(),
       415,
       post_415},
      {"json in capitals",
       "POST",
       "/mcp",
       {{"Accept", "application/json, text/event-stream"}, {"Content-Type", "Application/JSON"}},
       initialize(),
       415,
       post_415},
      {"no content type",
       "POST",
       "/mcp",
       {{"Accept", "application/json, text/event-stream"}},
       initialize(),
       415,
       post_415},
      {"not json", "POST", "/mcp", post_headers, "{", 415,
       "fail to deserialize request body Parse error: the line is not JSON"},
      {"unknown method", "POST", "/mcp", post_headers,
       R"({"jsonrpc":"2.0","id":1,"method":"tools/run"})", 415,
       "fail to deserialize request body unknown method tools/run"},
      {"foreign notification", "POST", "/mcp", post_headers,
       R"({"jsonrpc":"2.0","method":"notifications/mine"})", 415,
       "fail to deserialize request body a notification that MCP does not define"},
      {"request before initialize", "POST", "/mcp", post_headers,
       R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", 422,
       "Unexpected message, expect initialize request"},
      {"notification before initialize", "POST", "/mcp", post_headers, initialized, 422,
       "Unexpected message, expect initialize request"},
      {"post to unknown session", "POST", "/mcp", in_session(stranger), ping(1), 404, unknown},
      {"initialize in unknown session", "POST", "/mcp", in_session(stranger), initialize(), 404,
       unknown},
      {"get accepting json", "GET", "/mcp", in_session(stranger, {{"Accept", "application/json"}}),
       "", 406, "Not Acceptable: Client must accept text/event-stream"},
      {"get without session", "GET", "/mcp", sse_accept, "", 401, id_required},
      {"get of unknown session", "GET", "/mcp", in_session(stranger, sse_accept), "", 404, unknown},
      {"delete without session", "DELETE", "/mcp", {}, "", 401, id_required},
      {"delete of unknown session", "DELETE", "/mcp", in_session(stranger, {}), "", 404, unknown},
      {"put", "PUT", "/mcp", post_headers, initialize(), 405, "Method Not Allowed"},
      {"options", "OPTIONS", "/mcp", {}, "", 405, "Method Not Allowed"},
      {"foreign origin", "POST", "/mcp", with(post_headers, {{"Origin", "https://evil.example"}}),
       initialize(), 403, forbidden},
      {"foreign origin first",
       "OPTIONS",
       "/mcp",
       {{"Origin", "http://localhost.evil.example"}},
       "",
       403,
       forbidden},
      {"opaque origin", "GET", "/mcp", with(sse_accept, {{"Origin", "null"}}), "", 403, forbidden},
      {"invisible session id", "GET", "/mcp", with(sse_accept, {{"Mcp-Session-Id", "\x80"}}), "",
       401, id_required},
  };
  Server server;
  HttpTestClient client(server.port());
  for (const auto& refusal : cases) {
    const auto reply = client.send(refusal.method, refusal.target, refusal.headers, refusal.body);
    EXPECT_EQ(reply.status, refusal.status) << refusal.name;
    EXPECT_EQ(reply.body, refusal.text) << refusal.name;
    if (refusal.status == 405)
      EXPECT_EQ(reply.header("Allow"), "GET, POST, DELETE") << refusal.name;
  }
}

TEST(HttpTransport, LoopbackOriginsAndJsonWithParametersAreServed) {
  const std::vector<HttpHeaders> cases = {
      {{"Origin", "http://localhost:5173"}},
      {{"Origin", "https://127.0.0.1"}},
      {{"Origin", "http://[::1]:8080"}},
  };
  Server server;
  HttpTestClient client(server.port());
  for (const auto& extra : cases) {
    const auto reply = client.send("POST", "/mcp", with(post_headers, extra), initialize());
    EXPECT_EQ(reply.status, 200u) << extra[0].second;
    EXPECT_EQ(reply.body, "data: " + initialize_answer + "\n\n") << extra[0].second;
  }
  const auto charset = client.send("POST", "/mcp",
                                   {{"Accept", "text/event-stream; q=1, application/json"},
                                    {"Content-Type", "application/json; charset=utf-8"}},
                                   initialize());
  EXPECT_EQ(charset.status, 200u);
}

TEST(HttpTransport, RouterSendsMcpAndBelowToServiceAndAnswersOtherPaths404Empty) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/mcp", true}, {"/mcp/", true},  {"/mcp/a/b", true}, {"/mcp?x=1", true},
      {"/", false},   {"/mcpx", false}, {"/MCP", false},    {"/other/mcp", false},
  };
  Server server;
  HttpTestClient client(server.port());
  for (const auto& [target, served] : cases) {
    const auto reply = client.send("GET", target, {{"Accept", "text/event-stream"}});
    EXPECT_EQ(reply.status, served ? 401u : 404u) << target;
    EXPECT_EQ(reply.body, served ? "Unauthorized: Session ID is required" : "") << target;
  }
  EXPECT_EQ(client.send("POST", "/mcp/deeper", post_headers, initialize()).status, 200u);
}

TEST(HttpTransport, DeleteEndsSessionAndItsStreamsAndTheIdIsUnknownAfterwards) {
  Server server;
  HttpTestClient client(server.port());
  const auto id = open_session(client);
  HttpTestClient listener(server.port());
  const auto stream =
      listener.open("GET", "/mcp", in_session(id, {{"Accept", "text/event-stream"}}));
  EXPECT_EQ(stream.status, 200u);
  EXPECT_EQ(stream.header("Content-Type"), "text/event-stream");

  const auto deleted = client.send("DELETE", "/mcp", in_session(id, {}));
  EXPECT_EQ(deleted.status, 202u);
  EXPECT_EQ(deleted.body, "");
  EXPECT_EQ(listener.read_piece(5s), "");  // the open stream has ended
  EXPECT_EQ(client.send("POST", "/mcp", in_session(id), ping(3)).status, 404u);
  EXPECT_EQ(client.send("GET", "/mcp", in_session(id, {{"Accept", "text/event-stream"}})).status,
            404u);
}

TEST(HttpTransport, SessionsHaveServersOfTheirOwnAndOutliveEachOther) {
  auto made = std::make_shared<std::atomic<int>>(0);
  Server server([made](const asio::any_io_executor& executor) -> mcp::SessionFactory {
    auto inner = Server::tool_servers(executor);
    return [made, inner]() {
      ++*made;
      return inner();
    };
  });
  HttpTestClient first(server.port());
  HttpTestClient second(server.port());
  const auto one = open_session(first);
  const auto two = open_session(second);
  EXPECT_NE(one, two);
  EXPECT_EQ(made->load(), 2);
  EXPECT_EQ(first.send("DELETE", "/mcp", in_session(one, {})).status, 202u);
  EXPECT_EQ(second.send("POST", "/mcp", in_session(two), ping(5)).body, ping_event(5));
}

TEST(HttpTransport, UndecodableMessageIsRefusedWithoutEndingTheSession) {
  Server server;
  HttpTestClient client(server.port());
  const auto id = open_session(client);
  EXPECT_EQ(client.send("POST", "/mcp", in_session(id), "").status, 415u);
  EXPECT_EQ(client.send("POST", "/mcp", in_session(id), ping(4)).body, ping_event(4));
}

TEST(HttpTransport, FailedHandshakeEndsPendingStreamAndRemovesSession) {
  Server server;
  HttpTestClient client(server.port());
  const auto started = client.send("POST", "/mcp", post_headers, initialize());
  const auto id = started.header("Mcp-Session-Id").value_or("");
  // A request where the initialized notification belongs: the session fails and ends.
  const auto pending = client.send("POST", "/mcp", in_session(id), ping(2));
  EXPECT_EQ(pending.status, 200u);
  EXPECT_EQ(pending.body, "");
  unsigned status = 0;
  for (int i = 0; i < 100 && status != 404; ++i, std::this_thread::sleep_for(20ms)) {
    status = client.send("POST", "/mcp", in_session(id), ping(3)).status;
  }
  EXPECT_EQ(status, 404u);
}

TEST(HttpTransport, ServerThatCannotBeBuiltEndsOnlyThatConnectionWithoutAnswer) {
  Server server([](const asio::any_io_executor&) -> mcp::SessionFactory {
    return [] { return std::string("no client"); };
  });
  HttpTestClient doomed(server.port());
  const auto reply = doomed.send("POST", "/mcp", post_headers, initialize());
  EXPECT_EQ(reply.status, 0u);
  EXPECT_EQ(reply.error, "end of stream");
  HttpTestClient other(server.port());
  EXPECT_EQ(other.send("GET", "/mcp", {{"Accept", "text/event-stream"}}).status, 401u);
}

TEST(HttpTransport, BodyThatCannotBeReadIsAnswered500AndConnectionCloses) {
  Server server;
  HttpTestClient client(server.port());
  const auto reply = client.send_raw(
      "POST /mcp HTTP/1.1\r\nHost: x\r\nAccept: application/json, text/event-stream\r\n"
      "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
  EXPECT_EQ(reply.status, 500u);
  EXPECT_EQ(reply.body, "Failed to read request body: bad chunk");
  EXPECT_EQ(reply.header("Connection"), "close");
}

TEST(HttpTransport, ClientThatWaitsForContinueGetsItBeforeSendingTheBody) {
  Server server;
  HttpTestClient client(server.port());
  const auto body = initialize();
  const auto go_on = client.send_raw(
      "POST /mcp HTTP/1.1\r\nHost: x\r\nAccept: application/json, text/event-stream\r\n"
      "Content-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n");
  EXPECT_EQ(go_on.status, 100u);
  const auto started = client.send_raw(body);
  EXPECT_EQ(started.status, 200u);
  EXPECT_EQ(started.body, "data: " + initialize_answer + "\n\n");
}

TEST(HttpTransport, OverlappingRequestsAreAnsweredOnTheirOwnStreamsAsTheyFinish) {
  Server server(
      [](const asio::any_io_executor& executor) -> mcp::SessionFactory {
        auto inner = Server::tool_servers(executor);
        return [inner]() -> std::variant<std::shared_ptr<mcp::Service>, std::string> {
          auto made = inner();
          if (auto* failure = std::get_if<std::string>(&made)) return *failure;
          return std::make_shared<DelayedPing>(std::get<std::shared_ptr<mcp::Service>>(made));
        };
      },
      100ms);
  HttpTestClient slow(server.port());
  const auto id = open_session(slow);
  const auto opened =
      slow.open("POST", "/mcp", in_session(id),
                R"({"jsonrpc":"2.0","id":7,"method":"ping","params":{"delay_ms":800}})");
  EXPECT_EQ(opened.status, 200u);
  HttpTestClient quick(server.port());
  EXPECT_EQ(quick.send("POST", "/mcp", in_session(id), ping(8), 500ms).body, ping_event(8));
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
  EXPECT_GE(comments, 5);
  EXPECT_LE(comments, 8);
}

TEST(HttpTransport, IdleStandaloneStreamGetsKeepAliveCommentEvery15Seconds) {
  Server server;
  HttpTestClient client(server.port());
  const auto id = open_session(client);
  HttpTestClient listener(server.port());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(listener.open("GET", "/mcp", in_session(id, {{"Accept", "text/event-stream"}})).status,
            200u);
  EXPECT_EQ(listener.read_piece(20s), ":\n\n");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 14900ms);
  EXPECT_LE(waited, 16s);
}

}  // namespace
}  // namespace quillbox::testing
