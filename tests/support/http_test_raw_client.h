#pragma once
// A raw TCP client for tests of the HTTP server's limits: it sends bytes exactly as given,
// however malformed, slowly or endlessly, and reads back the status of the answer and
// whether the server closed the connection.
//
//   RawHttpClient raw(port);
//   raw.send("G@T / HTTP/1.1\r\n\r\n");
//   const auto answer = raw.read_answer(2s);    // answer.status == 400
//   EXPECT_TRUE(raw.closed_within(2s));

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillbox::test {

struct RawAnswer {
  unsigned status = 0;  // 0 when no status line came in time
  std::string head;     // through the blank line
  std::string body;     // as declared by Content-Length; what came, for any other answer
};

class RawHttpClient {
 public:
  // Connects to 127.0.0.1 at `port`.
  explicit RawHttpClient(std::uint16_t port);
  ~RawHttpClient();
  RawHttpClient(const RawHttpClient&) = delete;
  RawHttpClient& operator=(const RawHttpClient&) = delete;

  // Sends all of `bytes`, waiting up to `timeout` for the server to take them. False when it
  // stopped taking them in time or closed the connection.
  bool send(std::string_view bytes, std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // Sends `piece` over and over until `total` bytes went out or the server stopped taking
  // them, keeping what it answers meanwhile. Gives how many bytes were sent.
  std::size_t flood(std::string_view piece, std::size_t total);

  // The head and body of the next answer, waiting up to `timeout` for them.
  RawAnswer read_answer(std::chrono::milliseconds timeout);

  // Reads until `text` has arrived, waiting up to `timeout`; false when it did not.
  bool read_until(std::string_view text, std::chrono::milliseconds timeout);

  // True once the server has closed the connection (an end of stream or a reset), bytes it
  // sent before being dropped; false when it is still open after `timeout`.
  bool closed_within(std::chrono::milliseconds timeout);

  // Bytes that arrived and were not taken by read_answer yet.
  const std::string& unread() const { return received_; }

 private:
  bool wait_for(short events, std::chrono::milliseconds timeout);
  // Reads what is there, waiting up to `timeout`; false at the end of the connection.
  bool receive(std::chrono::milliseconds timeout);

  int socket_ = -1;
  bool ended_ = false;
  std::string received_;
};

}  // namespace quillbox::test
