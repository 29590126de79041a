#pragma once
// A small HTTP/1.1 client for tests of the streamable HTTP transport. It keeps one connection
// to 127.0.0.1 open across requests, as real clients do, and reconnects after the server
// closed it. An answer is read whole, or, for an event stream that stays open, head first and
// then its body piece by piece.
//
//   HttpTestClient client(port);
//   auto reply = client.send("POST", "/mcp", {{"Accept", "..."}}, body);
//   client.open("GET", "/mcp", headers);             // head only
//   auto piece = client.read_piece(std::chrono::seconds(20));

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbox::test {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
  unsigned status = 0;  // 0 when no answer came
  HttpHeaders headers;  // as received, in order
  std::string body;
  std::string error;  // why the answer could not be read, when it could not

  // The value of the first header named `name` (in any case), or nullopt.
  std::optional<std::string> header(std::string_view name) const;
};

class HttpTestClient {
 public:
  explicit HttpTestClient(std::uint16_t port);
  ~HttpTestClient();
  HttpTestClient(const HttpTestClient&) = delete;
  HttpTestClient& operator=(const HttpTestClient&) = delete;

  // Writes one request and reads the whole answer.
  HttpReply send(std::string_view method, std::string_view target, const HttpHeaders& headers,
                 std::string_view body = {},
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Writes `bytes` as they are and reads one whole answer.
  HttpReply send_raw(std::string_view bytes,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Writes one request and reads the head of its answer; the body is left to read_piece.
  HttpReply open(std::string_view method, std::string_view target, const HttpHeaders& headers,
                 std::string_view body = {},
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The body text that arrived next, waiting up to `timeout`; nullopt when none arrived in
  // time. Once the body has ended, the empty text.
  std::optional<std::string> read_piece(std::chrono::milliseconds timeout);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quillbox::test
