// The bytes the HTTP server writes for each kind of answer, to the byte: the status line, the
// handler's headers in their order with the framing headers the connection adds, the body
// whole, in chunks or up to the close, and nothing after it. Each request is followed by the
// end of what the client sends, so that everything after the answer is the connection's end.

#include "http_server/serve_connection.h"
#include "support/fixed_answer_connection.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/field.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillbox::test {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using http_server::Answer;
using http_server::Response;
using http_server::StreamedAnswer;

// Gives its pieces in order; then either says that the last one ended the body, or gives the
// body's end after it.
class ScriptedBody : public http_server::BodySource {
 public:
  // Pieces are handed out exactly as given, empty ones included, so the server's handling of empty
  // pieces is exercised. last_piece_ends chooses whether ended() turns true with the last piece or
  // whether only the later nullopt from next() marks the end.
  ScriptedBody(std::vector<std::string> pieces, bool last_piece_ends)
      : pieces_(std::move(pieces)), last_piece_ends_(last_piece_ends) {}

  // Hands out one piece per call, by index. After the last piece it keeps returning nullopt, so
  // calling again after the end still reports the end.
  asio::awaitable<std::optional<std::string>> next() override {
    if (given_ == pieces_.size()) co_return std::nullopt;
    co_return pieces_[given_++];
  }
  // True only once every piece has been handed out and last_piece_ends was set. With no pieces and
  // last_piece_ends true, it is already true before next() is first called. With last_piece_ends
  // false it stays false, and the end shows only as nullopt from next().
  bool ended() const override { return last_piece_ends_ && given_ == pieces_.size(); }

 private:
  std::vector<std::string> pieces_;
  bool last_piece_ends_;
  // Index of the next piece to give. It never passes pieces_.size(), because next() stops
  // incrementing there.
  std::size_t given_ = 0;
};

// Serves one connection with `make` for every answer and gives all it wrote for `request`.
std::string bytes_written(const std::string& request, std::function<Answer()> make) {
  asio::io_context io;
  // Port 0 lets the system pick a free port, and the actual port is read back from
  // local_endpoint() below.
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  test::serve_fixed_answer(acceptor, std::move(make));
  // The server runs on its own thread while this thread plays the client, because written_for does
  // not return until the connection ends.
  std::thread server([&io] { io.run(); });
  // Sends the request and then ends the client's sending. It collects every byte until the
  // connection closes, so anything written after an answer shows up in the result.
  auto received = written_for(acceptor.local_endpoint(), request);
  // Joined before returning, so io and acceptor outlive the server thread's use of them.
  server.join();
  return received;
}

Answer json_answer(http::status status, std::string body) {
  // Version 11 is HTTP/1.1 in Beast's numbering. The cases below still expect an HTTP/1.0 status
  // line when the request was HTTP/1.0.
  Response response{status, 11};
  response.set(http::field::content_type, "application/json");
  // No Content-Length is set here. The expected bytes show the connection adding it after the
  // handler's headers, for example Content-Length: 7 for {"a":1}.
  response.body() = std::move(body);
  return response;
}

Answer event_stream(std::vector<std::string> pieces, bool last_piece_ends, bool head_waits) {
  // head_waits is passed straight to StreamedAnswer. Cases with it true and false expect the same
  // stream_head form.
  StreamedAnswer answer{{http::status::ok, 11},
                        std::make_unique<ScriptedBody>(std::move(pieces), last_piece_ends),
                        head_waits};
  // The three headers are set in this order and come out in this order, ahead of the framing
  // headers, as stream_head shows.
  answer.head.set(http::field::content_type, "text/event-stream");
  answer.head.set(http::field::cache_control, "no-cache");
  answer.head.set("Mcp-Session-Id", "abc");
  return answer;
}

// One table row holds a label printed on failure, the raw request bytes, the handler's answer
// factory and the exact bytes expected back.
struct Case {
  std::string what;
  std::string request;
  // A factory, so each request served gets a fresh answer whose body source starts at its first
  // piece.
  std::function<Answer()> answer;
  std::string written;
};

// The body {} is exactly the two bytes that Content-Length: 2 announces, so the connection reads
// one complete request.
const std::string post_11 = "POST /mcp HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\n{}";
const std::string post_10 = "POST /mcp HTTP/1.0\r\nContent-Length: 2\r\n\r\n{}";
// The handler's headers come first, then Transfer-Encoding: chunked added by the connection. There
// is no Content-Length for a streamed body.
const std::string stream_head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                "Cache-Control: no-cache\r\nMcp-Session-Id: abc\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n";
// An HTTP/1.0 stream gets no Transfer-Encoding header. Its body is the raw pieces, ended only by
// closing the connection, even when keep-alive was asked for.
const std::string stream_head_10 = "HTTP/1.0 200 OK\r\nContent-Type: text/event-stream\r\n"
                                   "Cache-Control: no-cache\r\nMcp-Session-Id: abc\r\n\r\n";
// 7 is the length of {"a":1}. The HEAD case expects this same head with nothing after it.
const std::string json_head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "Content-Length: 7\r\n\r\n";

TEST(HttpAnswerBytes, EachKindOfAnswerIsWrittenExactly) {
  const auto json = [] { return json_answer(http::status::ok, R"({"a":1})"); };
  const auto accepted = [] { return json_answer(http::status::accepted, ""); };
  // 300 bytes give a chunk-size line of 12c in hex, a size of more than one hex digit.
  const std::string piece(300, 'e');
  // The 404 and 400 rows are answers the connection makes without the handler. The 404 has no
  // Content-Type. The refusal of the method G@T adds Connection: close and an 11-byte text body.
  const Case cases[] = {
      {"body with its length", post_11, json, json_head + R"({"a":1})"},
      {"empty body", post_11, accepted,
       "HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\nContent-Length: 0\r\n\r\n"},
      {"head only for HEAD", "HEAD /mcp HTTP/1.1\r\nHost: h\r\n\r\n", json, json_head},
      {"last answer of the connection", "GET /mcp HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
       json,
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
       "Content-Length: 7\r\n\r\n{\"a\":1}"},
      {"HTTP/1.0", post_10, json,
       "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"a\":1}"},
      {"HTTP/1.0 kept alive", "GET /mcp HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", json,
       "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nConnection: keep-alive\r\n"
       "Content-Length: 7\r\n\r\n{\"a\":1}"},
      {"reason of the handler's own and a field name as given", post_11,
       [] {
         // reason() replaces OK with Fine in the status line, and the field name x-trace keeps its
         // lower case on the wire.
         Response response{http::status::ok, 11};
         response.reason("Fine");
         response.set("x-trace", "1");
         response.body() = "ok";
         return Answer(std::move(response));
       },
       "HTTP/1.1 200 Fine\r\nx-trace: 1\r\nContent-Length: 2\r\n\r\nok"},
      {"target outside the mount", "GET /other HTTP/1.1\r\nHost: h\r\n\r\n", json,
       "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"},
      {"refusal", "G@T /mcp HTTP/1.1\r\nHost: h\r\n\r\n", json,
       "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nConnection: close\r\n"
       "Content-Length: 11\r\n\r\nBad Request"},
      {"stream whose one piece ends it, head waiting", post_11,
       [] { return event_stream({"data: 1\n\n"}, true, true); },
       stream_head + "9\r\ndata: 1\n\n\r\n0\r\n\r\n"},
      {"stream with a long piece", post_11, [piece] { return event_stream({piece}, true, true); },
       stream_head + "12c\r\n" + piece + "\r\n0\r\n\r\n"},
      {"stream of pieces and an empty one, ended after them", post_11,
       [] {
         // The empty middle piece is not written as a chunk, since a zero-size chunk would end the
         // body. With last_piece_ends false, the final 0 chunk is written only after next()
         // returns nullopt.
         return event_stream({"a", "", "bc"}, false, false);
       },
       stream_head + "1\r\na\r\n2\r\nbc\r\n0\r\n\r\n"},
      {"stream that ends at once, head waiting", post_11,
       [] { return event_stream({}, false, true); }, stream_head + "0\r\n\r\n"},
      {"stream whose first piece is empty, head waiting", post_11,
       [] {
         // The empty first piece is skipped as well, so the first chunk on the wire is 1\r\nx.
         return event_stream({"", "x"}, true, true);
       },
       stream_head + "1\r\nx\r\n0\r\n\r\n"},
      {"stream over HTTP/1.0", post_10,
       [] {
         // Over HTTP/1.0 the pieces a, the empty one and bc are written back to back as abc, with
         // no chunk framing.
         return event_stream({"a", "", "bc"}, false, true);
       },
       stream_head_10 + "abc"},
      {"stream over HTTP/1.0 that ends at once", post_10,
       [] { return event_stream({}, false, true); }, stream_head_10},
      {"stream over HTTP/1.0 kept alive", "GET /mcp HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
       [] { return event_stream({"a"}, true, true); }, stream_head_10 + "a"},
      {"stream as the last answer", "GET /mcp HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
       [] { return event_stream({"a"}, true, false); },
       "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
       "Mcp-Session-Id: abc\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n"
       "1\r\na\r\n0\r\n\r\n"},
  };
  // Each case gets a fresh acceptor and connection, and the label is printed on a mismatch.
  for (const auto& c : cases)
    EXPECT_EQ(bytes_written(c.request, c.answer), c.written) << c.what;
}

TEST(HttpAnswerBytes, KeptAliveConnectionAnswersEachRequestInTurn) {
  // Both requests arrive in one send, so the second is already buffered when the first answer
  // ends. The connection must keep it and answer it next.
  const std::string two = post_11 + post_11;
  const auto written = bytes_written(two, [] { return event_stream({"a"}, true, true); });
  // One chunked answer is the head, chunk 1\r\na and the 0 terminator. The two answers must follow
  // each other with nothing between them.
  const std::string one = stream_head + "1\r\na\r\n0\r\n\r\n";
  EXPECT_EQ(written, one + one);
}

}  // namespace
}  // namespace quillbox::test
