// The streamable HTTP transport in process: the real listener, router and service on an
// io_context of the test's own, driven over loopback by a plain HTTP client. Statuses, texts,
// headers and paths of single requests.

#include "errors/result.h"
#include "mcp/http/session_factory.h"
#include "support/http_test_server.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace quillbox::test {
namespace {

namespace asio = boost::asio;

// Runs a whole session on one client: initialize is answered with a single event-stream event and
// hands out the session id, which every later POST must carry through in_session.
TEST(HttpTransport, InitializeStartsSessionWhoseRequestsAreAnsweredOnEventStreams) {
  HttpTestServer server;
  HttpTestClient client(server.port());
  const auto started = client.send("POST", "/mcp", mcp_post_headers, initialize_request());
  EXPECT_EQ(started.status, 200u);
  EXPECT_EQ(started.header("Content-Type"), "text/event-stream");
  EXPECT_EQ(started.header("Cache-Control"), "no-cache");
  EXPECT_EQ(started.body, "data: " + initialize_answer() + "\n\n");
  // value_or("") turns a missing header into a failed match below instead of an exception; the
  // pattern is a version 4 UUID in lower-case hex, with the version digit fixed at 4 and the
  // variant digit one of 8, 9, a or b.
  const auto id = started.header("Mcp-Session-Id").value_or("");
  EXPECT_TRUE(std::regex_match(
      id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;

  // The initialized notification has no id to answer, so the service replies 202 with an empty
  // body and opens no event stream.
  const auto accepted = client.send("POST", "/mcp", in_session(id), initialized_notification);
  EXPECT_EQ(accepted.status, 202u);
  EXPECT_EQ(accepted.body, "");
  // A request with id 2 in the session is answered as one event that carries the reply for that
  // same id.
  const auto answered = client.send("POST", "/mcp", in_session(id), ping_request(2));
  EXPECT_EQ(answered.status, 200u);
  EXPECT_EQ(answered.header("Content-Type"), "text/event-stream");
  EXPECT_EQ(answered.body, ping_event(2));
  // A response of the client's carries no request: accepted like a notification.
  EXPECT_EQ(
      client.send("POST", "/mcp", in_session(id), R"({"jsonrpc":"2.0","id":"s1","result":{}})")
          .status,
      202u);
}

// One row of the refusal table: name only labels a failure, while status and text are the exact
// reply expected for that method, target, headers and body.
struct Refusal {
  std::string name;
  std::string method;
  std::string target;
  HttpHeaders headers;
  std::string body;
  unsigned status;
  std::string text;
};

// Every row goes to one server through one client, and each is judged only by its own reply.
TEST(HttpTransport, RefusedRequestsGetTheirStatusAndExactText) {
  const std::string json_only_accept = "application/json";
  const HttpHeaders json_type = {{"Content-Type", "application/json"}};
  const HttpHeaders sse_accept = {{"Accept", "text/event-stream"}};
  // Accept must list both media types, and the match is case-sensitive: the "accept in capitals"
  // row is refused as if the header were absent.
  const std::string post_406 =
      "Not Acceptable: Client must accept both application/json and text/event-stream";
  // Content-Type is matched case-sensitively too ("json in capitals" gets 415), while parameters
  // such as a charset are allowed, as the next test shows.
  const std::string post_415 = "Unsupported Media Type: Content-Type must be application/json";
  const std::string unknown = "Not Found: Session not found";
  const std::string id_required = "Unauthorized: Session ID is required";
  const std::string forbidden = "Forbidden: Origin not allowed";
  // A well-formed version 4 id that no initialize issued, used to reach the unknown-session branch
  // of POST, GET and DELETE.
  const std::string stranger = "00000000-0000-4000-8000-000000000000";
  // The rows also fix an order of checks: Origin before the method (a foreign-origin OPTIONS gets
  // 403, not 405) and the GET Accept check before the session lookup. Bodies that do not parse, or
  // name an unknown method, get 415 with the parser's message after "fail to deserialize request
  // body ". Well-formed messages other than initialize, sent without a session, get 422. An Origin
  // whose host only begins with localhost is still refused, and so is the opaque "null". A session
  // id byte outside visible ASCII counts as no id.
  const std::vector<Refusal> cases = {
      {"accept json only", "POST", "/mcp", with_headers(json_type, {{"Accept", json_only_accept}}),
       initialize_request(), 406, post_406},
      {"accept in capitals", "POST", "/mcp",
       with_headers(json_type, {{"Accept", "Application/JSON, Text/Event-Stream"}}),
       initialize_request(), 406, post_406},
      {"no accept", "POST", "/mcp", json_type, initialize_request(), 406, post_406},
      {"text body",
       "POST",
       "/mcp",
       {{"Accept", "application/json, text/event-stream"}, {"Content-Type", "text/plain"}},
       initialize_request(),
       415,
       post_415},
      {"json in capitals",
       "POST",
       "/mcp",
       {{"Accept", "application/json, text/event-stream"}, {"Content-Type", "Application/JSON"}},
       initialize_request(),
       415,
       post_415},
      {"no content type",
       "POST",
       "/mcp",
       {{"Accept", "application/json, text/event-stream"}},
       initialize_request(),
       415,
       post_415},
      {"not json", "POST", "/mcp", mcp_post_headers, "{", 415,
       "fail to deserialize request body Parse error: the line is not JSON"},
      {"unknown method", "POST", "/mcp", mcp_post_headers,
       R"({"jsonrpc":"2.0","id":1,"method":"tools/run"})", 415,
       "fail to deserialize request body unknown method tools/run"},
      {"foreign notification", "POST", "/mcp", mcp_post_headers,
       R"({"jsonrpc":"2.0","method":"notifications/mine"})", 415,
       "fail to deserialize request body a notification that MCP does not define"},
      {"request before initialize", "POST", "/mcp", mcp_post_headers,
       R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", 422,
       "Unexpected message, expect initialize request"},
      {"notification before initialize", "POST", "/mcp", mcp_post_headers, initialized_notification,
       422, "Unexpected message, expect initialize request"},
      {"post to unknown session", "POST", "/mcp", in_session(stranger), ping_request(1), 404,
       unknown},
      {"initialize in unknown session", "POST", "/mcp", in_session(stranger), initialize_request(),
       404, unknown},
      {"get accepting json", "GET", "/mcp", in_session(stranger, {{"Accept", "application/json"}}),
       "", 406, "Not Acceptable: Client must accept text/event-stream"},
      {"get without session", "GET", "/mcp", sse_accept, "", 401, id_required},
      {"get of unknown session", "GET", "/mcp", in_session(stranger, sse_accept), "", 404, unknown},
      {"delete without session", "DELETE", "/mcp", {}, "", 401, id_required},
      {"delete of unknown session", "DELETE", "/mcp", in_session(stranger, {}), "", 404, unknown},
      {"put", "PUT", "/mcp", mcp_post_headers, initialize_request(), 405, "Method Not Allowed"},
      {"options", "OPTIONS", "/mcp", {}, "", 405, "Method Not Allowed"},
      {"foreign origin", "POST", "/mcp",
       with_headers(mcp_post_headers, {{"Origin", "https://evil.example"}}), initialize_request(),
       403, forbidden},
      {"foreign origin first",
       "OPTIONS",
       "/mcp",
       {{"Origin", "http://localhost.evil.example"}},
       "",
       403,
       forbidden},
      {"opaque origin", "GET", "/mcp", with_headers(sse_accept, {{"Origin", "null"}}), "", 403,
       forbidden},
      {"invisible session id", "GET", "/mcp",
       with_headers(sse_accept, {{"Mcp-Session-Id", "\x80"}}), "", 401, id_required},
  };
  HttpTestServer server;
  HttpTestClient client(server.port());
  // Rows run in order on the shared client; a 405 must also carry an Allow header naming the three
  // served methods.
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
  HttpTestServer server;
  HttpTestClient client(server.port());
  for (const auto& extra : cases) {
    const auto reply =
        client.send("POST", "/mcp", with_headers(mcp_post_headers, extra), initialize_request());
    // extra[0].second is the Origin value, so a failure names the origin that was refused.
    EXPECT_EQ(reply.status, 200u) << extra[0].second;
    EXPECT_EQ(reply.body, "data: " + initialize_answer() + "\n\n") << extra[0].second;
  }
  // Accept lists the event-stream type first with q=1, and Content-Type carries a charset; the
  // types are still found, so initialize succeeds.
  const auto charset = client.send("POST", "/mcp",
                                   {{"Accept", "text/event-stream; q=1, application/json"},
                                    {"Content-Type", "application/json; charset=utf-8"}},
                                   initialize_request());
  EXPECT_EQ(charset.status, 200u);
}

// A GET without a session id gets 401 only once it reaches the service, so a 401 versus an empty
// 404 shows which way the router sent each path.
TEST(HttpTransport, RouterSendsMcpAndBelowToServiceAndAnswersOtherPaths404Empty) {
  // The rule shown: /mcp itself, or /mcp followed by / or ?, goes to the service. The match is
  // case-sensitive and anchored at the start, so /mcpx, /MCP and /other/mcp do not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/mcp", true}, {"/mcp/", true},  {"/mcp/a/b", true}, {"/mcp?x=1", true},
      {"/", false},   {"/mcpx", false}, {"/MCP", false},    {"/other/mcp", false},
  };
  HttpTestServer server;
  HttpTestClient client(server.port());
  for (const auto& [target, served] : cases) {
    const auto reply = client.send("GET", target, {{"Accept", "text/event-stream"}});
    EXPECT_EQ(reply.status, served ? 401u : 404u) << target;
    EXPECT_EQ(reply.body, served ? "Unauthorized: Session ID is required" : "") << target;
  }
  // A subpath serves the whole protocol, not only refusals: initialize on /mcp/deeper starts a
  // session.
  EXPECT_EQ(client.send("POST", "/mcp/deeper", mcp_post_headers, initialize_request()).status,
            200u);
}

TEST(HttpTransport, ServerThatCannotBeBuiltEndsOnlyThatConnectionWithoutAnswer) {
  // The server is given a factory whose session factory fails on every call, so initialize can
  // never get a service.
  HttpTestServer server([](const asio::any_io_executor&) -> mcp::SessionFactory {
    return [](const asio::any_io_executor&) -> Result<std::shared_ptr<mcp::Service>> {
      return fail("no client");
    };
  });
  HttpTestClient doomed(server.port());
  const auto reply = doomed.send("POST", "/mcp", mcp_post_headers, initialize_request());
  // Status 0 with the error "end of stream" means the server closed the socket without writing any
  // response.
  EXPECT_EQ(reply.status, 0u);
  EXPECT_EQ(reply.error, "end of stream");
  // A fresh connection is still answered with 401, so the failure ended only the first connection
  // and left the listener running.
  HttpTestClient other(server.port());
  EXPECT_EQ(other.send("GET", "/mcp", {{"Accept", "text/event-stream"}}).status, 401u);
}

TEST(HttpTransport, ClientThatWaitsForContinueGetsItBeforeSendingTheBody) {
  HttpTestServer server;
  HttpTestClient client(server.port());
  const auto body = initialize_request();
  // Only the head goes out first, with Expect: 100-continue; the interim 100 must arrive before
  // any body bytes have been written.
  const auto go_on = client.send_raw(
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json, text/event-stream\r\n"
      "Content-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n");
  EXPECT_EQ(go_on.status, 100u);
  // The body alone is then written on the same connection, and the final 200 carries the
  // initialize event.
  const auto started = client.send_raw(body);
  EXPECT_EQ(started.status, 200u);
  EXPECT_EQ(started.body, "data: " + initialize_answer() + "\n\n");
}

TEST(HttpTransport, EventStreamToHttp10ClientEndsWithTheConnection) {
  HttpTestServer server;
  HttpTestClient client(server.port());
  const auto body = initialize_request();
  // HTTP/1.0 has no chunked encoding, so the event stream must go out unframed and end by closing
  // the connection; the reply must have no Transfer-Encoding header and still hold the whole
  // event.
  const auto started = client.send_raw(
      "POST /mcp HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: application/json, text/event-stream\r\n"
      "Content-Type: application/json\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(started.status, 200u);
  EXPECT_EQ(started.header("Transfer-Encoding"), std::nullopt);
  EXPECT_EQ(started.body, "data: " + initialize_answer() + "\n\n");
}

}  // namespace
}  // namespace quillbox::test
