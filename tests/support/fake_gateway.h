#pragma once
// A scripted knowledge gateway for integration tests: a real HTTP/1.1 server on 127.0.0.1,
// on an ephemeral port unless one is given, served by a thread of its own.
//
// Each request that arrives takes the next reply from the queue, in order of arrival, or the
// default answer when the queue is empty (200, "content-type: application/json", body "{}").
// A reply is an answer (status, headers, body bytes, an optional delay, and how the body
// ends), a fault (close without answering, or never answer), raw bytes for answers of other
// shapes (chunked, close-delimited, interim, hostile, endless, trickled), or a CONNECT tunnel
// to another port, as a proxy gives. Connections are kept alive between requests unless the
// request or the answer says "Connection: close", or the reply closes them.
//
// A gateway given a greeting is another kind of service instead: it writes the greeting to each
// connection as soon as it is accepted, then reads and drops whatever comes, never answering
// and never closing first.
//
// With `TlsFiles` the gateway speaks TLS with that certificate chain and key.
//
// Every request is recorded whole: method, raw target, headers as sent, body bytes, time of
// arrival and the connection it came on. A test can wait until a number of requests arrived.
//
//   FakeGateway gateway;
//   gateway.enqueue(Answer(503, "busy"));
//   ... send to gateway.url() + "/api/v1/recall" ...
//   ASSERT_TRUE(gateway.wait_for_requests(2));
//   EXPECT_EQ(gateway.requests()[1].target, "/api/v1/recall");
//
// For a gateway that is down, use `closed_port_url()`: nothing listens there.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillbox::test {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

enum class BodyEnd {
  // The whole body is sent.
  complete,
  // The head announces the full length, half the body is sent, then the connection closes.
  broken,
  // The head announces the full length, half the body is sent, then nothing more, ever.
  stalled,
};

struct Answer {
  explicit Answer(std::uint16_t status = 200, std::string body = {}, HeaderFields headers = {})
      : status(status), headers(std::move(headers)), body(std::move(body)) {}

  std::uint16_t status;
  // Written as given, in order. "Content-Length" is added unless given here.
  HeaderFields headers;
  std::string body;
  // Waited before the answer is written.
  std::chrono::milliseconds delay{0};
  // For `broken` and `stalled`, the body needs at least one byte.
  BodyEnd body_end = BodyEnd::complete;
  // Closes the connection after a complete answer without announcing it, as a server does
  // that drops idle connections.
  bool close_after = false;
};

enum class Fault {
  // Read the request, then close the connection without a byte of answer.
  close_without_answer,
  // Read the request, then keep the connection open without ever answering.
  never_answer,
  // Read the request, write the first bytes of a status line ("HTTP/1.1 20"), then close.
  close_after_partial_status,
};

// Bytes written as they are, then `repeated` again and again until the client goes away.
struct RawAnswer {
  std::string bytes;
  std::string repeated;
  // Whether the connection closes after `bytes`; otherwise it carries the next request.
  bool close = true;
  // When set, `bytes` go out one at a time with this pause before each.
  std::chrono::milliseconds byte_pause{0};
};

// Answers the request (a CONNECT) with 200 and then carries bytes both ways between the
// connection and 127.0.0.1:`port`.
struct Tunnel {
  std::uint16_t port;
};

using Reply = std::variant<Answer, Fault, RawAnswer, Tunnel>;

struct TlsFiles {
  std::string certificate_chain;
  std::string private_key;
};

struct RecordedRequest {
  std::string method;
  // The request target exactly as sent, query included.
  std::string target;
  // Names as sent, in order; values without the blanks after the colon, trailing blanks kept.
  HeaderFields headers;
  // The request line and header lines exactly as received, through the blank line.
  std::string head;
  std::string body;
  std::chrono::steady_clock::time_point arrived;
  // Serial number of the connection it came on, counted from 1.
  std::size_t connection = 0;

  // The value of the first header named `name` (in any case), or nullopt.
  std::optional<std::string> header(std::string_view name) const;
};

class FakeGateway {
 public:
  // Listens on 127.0.0.1 at `port`, or at an ephemeral port when it is 0.
  explicit FakeGateway(std::uint16_t port = 0);
  // Speaks TLS with the given certificate, on an ephemeral port.
  explicit FakeGateway(const TlsFiles& tls);
  ~FakeGateway();
  FakeGateway(const FakeGateway&) = delete;
  FakeGateway& operator=(const FakeGateway&) = delete;

  // "http://127.0.0.1:<port>" ("https://" with TLS), without a trailing slash.
  std::string url() const;
  std::uint16_t port() const;

  void enqueue(Reply reply);
  void set_default(Answer answer);
  // Makes every connection accepted from now on greet with `greeting` and never answer.
  void greet_each_connection(std::string greeting);

  std::vector<RecordedRequest> requests() const;
  // True once at least `count` requests have arrived; false when `timeout` passed first.
  bool wait_for_requests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  // Connections accepted and not yet closed by either side.
  std::size_t open_connections() const;
  // True once exactly `count` connections are open; false when `timeout` passed first.
  bool wait_for_open_connections(std::size_t count,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  struct State;

 private:
  void listen(std::uint16_t port);

  std::unique_ptr<State> state_;
};

// An address on 127.0.0.1 where nothing listens: a port that was free a moment ago.
std::uint16_t closed_port();
std::string closed_port_url();

}  // namespace quillbox::test
