// Requests the HTTP server must refuse, sent byte for byte as an attacker would: each gets
// its status with a short text and the connection closes, and no request makes the server
// hold more than the caps allow. Origin and Host refusals are answers of the service: the
// connection goes on serving.

#include "support/http_test_memory.h"
#include "support/http_test_raw_client.h"
#include "support/http_test_server.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillbox::test {
namespace {

using namespace std::chrono_literals;

const std::string host = "Host: 127.0.0.1\r\n";
// A chunked POST head with no body yet; cases append their chunk data after it.
const std::string chunked_post = "POST /mcp HTTP/1.1\r\n" + host +
                                 "Content-Type: application/json\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n";
// What a flood sends in all: far beyond the head's cap, within the body's.
constexpr std::size_t flood_bytes = 32 * 1024 * 1024;
// Growth of resident memory that a flood may cause: the server holds none of it.
constexpr long flood_growth_kib = 8 * 1024;

// One refused request: `sent` goes first, then the optional flood, and `status` is the refusal
// expected. The defaults describe a plain 400 with no flood.
struct Refused {
  std::string what;
  std::string sent;
  // Sent over and over after `sent`, up to `flood_total` bytes, when not empty.
  std::string flood = {};
  // Cases without a flood set this to 0, which also keeps them out of the memory check.
  std::size_t flood_total = flood_bytes;
  unsigned status = 400;
};

std::string filler(std::size_t size) { return std::string(size, 'a'); }

// Gives the exact body the server sends with each refusal; 400, and any status not listed, falls
// to Bad Request.
std::string status_text(unsigned status) {
  switch (status) {
  case 408:
    return "Request Timeout";
  case 413:
    return "Payload Too Large";
  case 431:
    return "Request Header Fields Too Large";
  case 505:
    return "HTTP Version Not Supported";
  default:
    return "Bad Request";
  }
}

TEST(HttpLimits, EveryRefusalHasItsStatusThenTheConnectionClosesAndFloodsCostNoMemory) {
  // The chunk size 10000 is hex for 65536, matching the filler, so each repetition is one
  // well-formed chunk. 1040 of them make the 65 MiB flood of the case that adds up past the body
  // cap.
  const std::string big_chunk = "10000\r\n" + filler(0x10000) + "\r\n";
  // 67108865 and hex 4000001 are both 64 MiB plus one byte. Floods of head-like parts (request
  // line, header, chunk extension, trailer) expect 431, bodies 413, and unsupported versions 505.
  // Cases that give only `what` and `sent` expect 400.
  const Refused cases[] = {
      {"head past its cap", "GET /mcp HTTP/1.1\r\n" + host + "X-Filler: ", filler(65536),
       flood_bytes, 431},
      {"request line without end", "GET /", filler(65536), flood_bytes, 431},
      {"Content-Length past the body cap",
       "POST /mcp HTTP/1.1\r\n" + host + "Content-Length: 67108865\r\n\r\n", "", 0, 413},
      {"one chunk past the body cap", chunked_post + "4000001\r\n", "", 0, 413},
      {"chunks adding up past the body cap", chunked_post, big_chunk, 65 * 1024 * 1024, 413},
      {"endless chunk extension", chunked_post + "1;ext=", filler(65536), flood_bytes, 431},
      {"chunk extensions adding up past the head cap", chunked_post,
       "1;e=" + filler(1000) + "\r\nx\r\n", flood_bytes, 431},
      {"endless trailer field", chunked_post + "0\r\nX-Trailer: ", filler(65536), flood_bytes, 431},
      {"endless trailer section", chunked_post + "0\r\n", "X-T: y\r\n", flood_bytes, 431},
      {"bad chunk size", chunked_post + "zz\r\n"},
      {"Content-Length with Transfer-Encoding",
       "POST /mcp HTTP/1.1\r\n" + host +
           "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"Transfer-Encoding with Content-Length",
       "POST /mcp HTTP/1.1\r\n" + host +
           "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n"},
      {"Transfer-Encoding that does not end in chunked",
       "POST /mcp HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip\r\n\r\n"},
      {"two different Content-Lengths",
       "POST /mcp HTTP/1.1\r\n" + host + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab"},
      {"bad method token", "G@T /mcp HTTP/1.1\r\n" + host + "\r\n"},
      {"bad request line", "GET /mcp\r\n" + host + "\r\n"},
      {"HTTP/1.1 without Host", "GET /mcp HTTP/1.1\r\n\r\n"},
      {"HTTP/1.1 with two Hosts", "GET /mcp HTTP/1.1\r\n" + host + host + "\r\n"},
      {"HTTP/1.0 with two Hosts", "GET /mcp HTTP/1.0\r\n" + host + host + "\r\n"},
      {"HTTP/2.0", "GET /mcp HTTP/2.0\r\n" + host + "\r\n", "", 0, 505},
      {"HTTP/1.2", "GET /mcp HTTP/1.2\r\n" + host + "\r\n", "", 0, 505},
      {"HTTP/0.9", "GET /mcp HTTP/0.9\r\n\r\n", "", 0, 505},
  };
  // One server serves every case, so each refusal must leave it able to take the next connection.
  HttpTestServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Read before the connection opens, so the growth covers the whole case, flood included.
    const long before = own_resident_kib();
    RawHttpClient raw(server.port());
    ASSERT_TRUE(raw.send(c.sent));
    if (!c.flood.empty()) raw.flood(c.flood, c.flood_total);
    // A bound, not a pace: pushing 65 MiB through a sanitized build on a loaded machine can
    // take several seconds before the refusal is read.
    const auto answer = raw.read_answer(30s);
    // Measured once the refusal is read, so anything the server buffered for the flood still
    // counts.
    const long grown = own_resident_kib() - before;
    EXPECT_EQ(answer.status, c.status) << answer.head;
    EXPECT_EQ(answer.body, status_text(c.status));
    EXPECT_NE(answer.head.find("\r\nConnection: close\r\n"), std::string::npos) << answer.head;
    // The header alone is not enough; the server must actually close the socket.
    EXPECT_TRUE(raw.closed_within(5s));
    // Only cases that flood exactly `flood_bytes` are measured, and only where
    // `resident_memory_tells` holds. The 65 MiB chunked case and cases without a flood are not
    // measured.
    if (resident_memory_tells && c.flood_total == flood_bytes && !c.flood.empty()) {
      EXPECT_LT(grown, flood_growth_kib);
    }
  }
  // After every refusal, a new connection still gets the server's ordinary 405 for OPTIONS.
  HttpTestClient client(server.port());
  EXPECT_EQ(client.send("OPTIONS", "/mcp", {}).status, 405u);
}

struct Forbidden {
  std::string what;
  std::string headers;
  // A request that passes reaches the service and gets 405, since OPTIONS is not served on /mcp.
  std::optional<std::string> refusal;  // nullopt when the request passes
  std::string version = "1.1";
};

TEST(HttpLimits, OriginAndHostFailClosedOnALoopbackListenerAndTheConnectionGoesOn) {
  const std::string origin_refused = "Forbidden: Origin not allowed";
  const std::string host_refused = "Forbidden: Host not allowed";
  // Duplicate Origins are refused even when both are loopback. HTTP/1.0 without Host is refused
  // here as a foreign Host, while HTTP/1.1 without Host was a 400 in the test above.
  const Forbidden cases[] = {
      {"loopback Origin", host + "Origin: http://localhost:3000\r\n", std::nullopt},
      {"loopback Host with a port", "Host: localhost:7880\r\n", std::nullopt},
      {"two Origins, the first loopback",
       host + "Origin: http://localhost\r\nOrigin: http://evil.example\r\n", origin_refused},
      {"two loopback Origins", host + "Origin: http://localhost\r\nOrigin: http://localhost\r\n",
       origin_refused},
      {"user info hiding the host", host + "Origin: http://127.0.0.1:80@evil.example\r\n",
       origin_refused},
      {"Origin with a path", host + "Origin: http://localhost/x\r\n", origin_refused},
      {"Origin with a byte that is not ASCII", host + "Origin: http://localhost\xC3\xA9\r\n",
       origin_refused},
      {"Origin null", host + "Origin: null\r\n", origin_refused},
      {"foreign Host without Origin", "Host: evil.example\r\n", host_refused},
      {"foreign Host with a loopback Origin",
       "Host: evil.example:7880\r\nOrigin: http://localhost\r\n", host_refused},
      {"HTTP/1.0 without Host", "", host_refused, "1.0"},
  };
  HttpTestServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawHttpClient raw(server.port());
    // HTTP/1.0 closes after each answer by default, so keep-alive is asked for to leave the
    // connection open for the follow-up request.
    const std::string keep = c.version == "1.0" ? "Connection: keep-alive\r\n" : "";
    ASSERT_TRUE(raw.send("OPTIONS /mcp HTTP/" + c.version + "\r\n" + keep + c.headers + "\r\n"));
    const auto answer = raw.read_answer(5s);
    EXPECT_EQ(answer.status, c.refusal ? 403u : 405u) << answer.head;
    EXPECT_EQ(answer.body, c.refusal.value_or("Method Not Allowed"));
    // A second request on the same connection shows that a 403 is an ordinary answer that does not
    // close it.
    ASSERT_TRUE(raw.send("OPTIONS /mcp HTTP/1.1\r\n" + host + "\r\n"));
    EXPECT_EQ(raw.read_answer(5s).status, 405u);
  }
}

TEST(HttpLimits, HostIsNotCheckedWhenTheListenerIsNotBoundToLoopback) {
  // Default ServiceSettings give a listener that, as the test's name says, is not bound to
  // loopback.
  HttpTestServer server(HttpTestServer::tool_server_factory, mcp::ServiceSettings{});
  RawHttpClient raw(server.port());
  ASSERT_TRUE(raw.send("OPTIONS /mcp HTTP/1.1\r\nHost: quillbox.example\r\n\r\n"));
  EXPECT_EQ(raw.read_answer(5s).status, 405u);
  ASSERT_TRUE(
      raw.send("OPTIONS /mcp HTTP/1.1\r\nHost: x\r\nOrigin: http://quillbox.example\r\n\r\n"));
  // Origin is still checked there: a foreign Origin is refused even though any Host passes.
  EXPECT_EQ(raw.read_answer(5s).status, 403u);
}

}  // namespace
}  // namespace quillbox::test
