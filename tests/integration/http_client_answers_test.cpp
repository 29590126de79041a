/*
 * Drives the HTTP client against a FakeGateway that sends scripted answers, raw bytes or faults,
 * and checks what each exchange returns and which connection each request used. Some tests run one
 * exchange on a fresh client. Others run several exchange_on calls inside one run_async coroutine,
 * so the calls share the client's connection pool. gateway.requests() records a connection
 * identity for each request, and that is how reuse is judged. The cases cover answer framing,
 * hostile or non-HTTP peers under memory and timeout limits, never resending on a broken reused
 * connection, and when a connection is dropped rather than pooled.
 */
#include "http_client/client.h"
#include "support/client_exchange.h"
#include "support/fake_gateway.h"
#include "support/http_test_memory.h"
#include "support/run_async.h"

#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace quillbox::http_client {
namespace {

using test::Answer;
using test::Build;
using test::exchange;
using test::exchange_on;
using test::FakeGateway;
using test::Fault;
using test::get;
using test::make_client;
using test::RawAnswer;
using test::run_async;

// The most an answer's body is read to, and what memory reading one may cost.
constexpr long answer_body_cap_kib = 256 * 1024;
// 256*1024 KiB is 262144 KiB, a 256 MiB body cap. The memory limit is 10% above it: 2883584/10
// gives 288358 KiB after integer division.
constexpr long answer_memory_limit_kib = answer_body_cap_kib * 11 / 10;

// One exchange on a client of its own and, when the send failed, whether the client had
// closed every connection that the gateway accepted by then.
std::pair<test::Exchange, bool> exchange_and_closed(FakeGateway& gateway, Build build,
                                                    ClientOptions options) {
  // closed stays false whenever the exchange succeeded, because wait_for_open_connections is only
  // consulted after a failure. It then allows up to 1s for the client to close every connection.
  return run_async([&]() -> asio::awaitable<std::pair<test::Exchange, bool>> {
    // A client of its own, so no connection pooled by another case can be the one left open.
    const auto client = make_client(co_await asio::this_coro::executor, options);
    auto result = co_await exchange_on(client, build);
    const bool closed = result.error && gateway.wait_for_open_connections(0, 1s);
    co_return std::pair(result, closed);
  });
}

Build with_method(Method method, std::string address) {
  return [method, address](const std::shared_ptr<Client>& client) {
    auto request = start_request(client, method, address);
    // GET carries no body, while POST and PUT carry the JSON object {"k":"v"}, so the fault meets
    // both bodiless and bodied requests.
    if (method == Method::get) return request;
    return with_json_body(std::move(request), json::Value::object({{"k", "v"}}));
  };
}

TEST(HttpClientAnswers, NeverWritesARequestAgainWhenAReusedConnectionBreaksAfterIt) {
  for (const auto method : {Method::post, Method::put, Method::get}) {
    for (const auto fault : {Fault::close_without_answer, Fault::close_after_partial_status}) {
      FakeGateway gateway;
      const std::string address = gateway.url() + "/api/v1/x";
      const auto [first, second] =
          run_async([&]() -> asio::awaitable<std::pair<test::Exchange, test::Exchange>> {
            const auto client = make_client(co_await asio::this_coro::executor);
            // The first exchange leaves its connection in the client's pool. The fault is queued
            // only afterwards, so it lands on the second request over that reused connection.
            auto pooled = co_await exchange_on(client, with_method(method, address));
            gateway.enqueue(fault);
            co_return std::pair(pooled, co_await exchange_on(client, with_method(method, address)));
          });
      EXPECT_EQ(first.body, "{}");
      ASSERT_TRUE(second.error);
      EXPECT_EQ(second.error->kind, SendErrorKind::request);
      EXPECT_EQ(second.error->description(), "error sending request for url (" + address + ")");
      // No third request arrives within 200ms, so the client did not retry, not even for GET.
      EXPECT_FALSE(gateway.wait_for_requests(3, 200ms));
      const auto requests = gateway.requests();
      ASSERT_EQ(requests.size(), 2u);
      // The same connection for both requests confirms that the failing request went over the
      // pooled one.
      EXPECT_EQ(requests[1].connection, requests[0].connection);
    }
  }
}

TEST(HttpClientAnswers, AnIdleConnectionTheGatewayClosedIsDroppedBeforeItIsUsed) {
  FakeGateway gateway;
  Answer closing(200, "first");
  // close_after makes the gateway close the connection after this answer, leaving a dead
  // connection in the client's pool.
  closing.close_after = true;
  gateway.enqueue(closing);
  const auto [first, second] =
      run_async([&]() -> asio::awaitable<std::pair<test::Exchange, test::Exchange>> {
        const auto client = make_client(co_await asio::this_coro::executor);
        auto pooled = co_await exchange_on(client, get(gateway.url() + "/a"));
        // Waits until the gateway has closed it, so the second exchange starts only after the
        // close and must open a new connection.
        EXPECT_TRUE(gateway.wait_for_open_connections(0));
        co_return std::pair(pooled, co_await exchange_on(client, get(gateway.url() + "/b")));
      });
  EXPECT_EQ(first.body, "first");
  // The second answer is the gateway's default, whose body is {}.
  EXPECT_EQ(second.body, "{}");
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].connection, requests[0].connection);
}

TEST(HttpClientAnswers, ReadsChunkedCloseDelimitedAndInterimAnswers) {
  // The chunk extension ;ext=1 is ignored and the trailer X-Trailer is dropped, giving 5 + 6 = 11
  // body bytes. The close-delimited case sets the third field so the gateway closes, which is the
  // only end that body has. The 100 and 103 interim answers are skipped to reach the 404.
  const struct {
    std::string name;
    RawAnswer raw;
    std::uint16_t status;
    std::string body;
  } cases[] = {
      {"chunked with extension and trailer",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n",
        "", false},
       200,
       "hello world"},
      {"close-delimited",
       {"HTTP/1.1 201 Created\r\n\r\nuntil the end", "", true},
       201,
       "until the end"},
      {"interim answers skipped",
       {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </s>\r\n\r\n"
        "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone",
        "", false},
       404,
       "gone"},
      {"no body", {"HTTP/1.1 204 No Content\r\n\r\n", "", false}, 204, ""},
  };
  for (const auto& c : cases) {
    FakeGateway gateway;
    gateway.enqueue(c.raw);
    // exchange uses a fresh client each time, so each case starts with an empty pool.
    const auto result = exchange(get(gateway.url() + "/x"));
    ASSERT_FALSE(result.error) << c.name;
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.body, c.body) << c.name;
  }
}

TEST(HttpClientAnswers, HostileAnswersEndTheExchangeWithinTheLimits) {
  const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // By the case names, the second string of each RawAnswer is what keeps coming after the first.
  // 268435457 is one byte over the cap of 268435456 bytes (256*1024 KiB), so that length is
  // refused from the head alone, although only ab follows.
  const struct {
    std::string name;
    RawAnswer raw;
    // nullopt: the send fails as "error sending request"; otherwise the status, and no body.
    std::optional<std::uint16_t> status;
  } cases[] = {
      {"garbage", {"NOT HTTP AT ALL\r\n\r\n", "", true}, std::nullopt},
      {"endless headers",
       {"HTTP/1.1 200 OK\r\n", "X-Filler: " + std::string(100, 'a') + "\r\n"},
       std::nullopt},
      {"endless interim answers", {"", "HTTP/1.1 100 Continue\r\n\r\n"}, std::nullopt},
      {"endless chunks", {chunked_head, "4000\r\n" + std::string(0x4000, 'c') + "\r\n"}, 200},
      {"endless chunk extension", {chunked_head + "1;x=", std::string(1024, 'e')}, 200},
      {"length past the cap",
       {"HTTP/1.1 200 OK\r\nContent-Length: 268435457\r\n\r\nab", "", false},
       200},
  };
  for (const auto& c : cases) {
    FakeGateway gateway;
    gateway.enqueue(c.raw);
    // The peak is reset and the current size is taken, so that grown measures only what this
    // exchange added at its peak.
    test::restart_own_peak_resident();
    const long resident_before = test::own_resident_kib();
    const auto result = exchange(get(gateway.url() + "/x"));
    const long grown = test::own_peak_resident_kib() - resident_before;
    // Memory is only checked where test::resident_memory_tells is set. The outcome is checked
    // below either way.
    if (test::resident_memory_tells) EXPECT_LT(grown, answer_memory_limit_kib) << c.name;
    if (!c.status) {
      ASSERT_TRUE(result.error) << c.name;
      EXPECT_EQ(result.error->kind, SendErrorKind::request) << c.name;
      continue;
    }
    ASSERT_FALSE(result.error) << c.name;
    EXPECT_EQ(result.status, *c.status) << c.name;
    // A status with a body of nullopt means the head was read but the body was given up.
    EXPECT_EQ(result.body, std::nullopt) << c.name;
  }
}

TEST(HttpClientAnswers, BytesThatCannotBeginAStatusLineFailTheSendAtOnce) {
  const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
  const std::string final = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  const auto request = SendErrorKind::request;
  // Still waiting when the total timeout passed: the bytes could yet become a status line.
  const auto waiting = SendErrorKind::timeout;
  // HTTP/2 and a two-digit status look like HTTP but are rejected at once. H and HTTP/1.1 20 are
  // valid prefixes, so the client waits until the timeout. An answer sent at 1ms per byte must not
  // be taken for a cut-short one.
  const struct {
    std::string name;
    // A peer that greets first and never answers, or one that answers with `answer`.
    std::optional<std::string> greeting;
    std::optional<RawAnswer> answer;
    // nullopt: the answer is read, 200 "ok".
    std::optional<SendErrorKind> kind;
  } cases[] = {
      {"ssh", "SSH-2.0-OpenSSH_9.2\r\n", std::nullopt, request},
      {"smtp", "220 mail.example ESMTP\r\n", std::nullopt, request},
      {"plain greeting", "hello\n", std::nullopt, request},
      {"another major version", "HTTP/2 200\r\n", std::nullopt, request},
      {"a status of two digits", "HTTP/1.1 20 \r\n", std::nullopt, request},
      {"lower case", "http/1.1 200 OK\r\n", std::nullopt, request},
      {"not HTTP after an interim answer", std::nullopt, RawAnswer{interim + "hello\n", "", false},
       request},
      {"one byte, then nothing", "H", std::nullopt, waiting},
      {"a status line cut short", "HTTP/1.1 20", std::nullopt, waiting},
      {"an answer byte by byte", std::nullopt, RawAnswer{interim + final, "", false, 1ms},
       std::nullopt},
  };
  // The 1s total timeout bounds the two cases whose bytes could still become a status line.
  const ClientOptions options{.total_timeout = 1s};
  for (const auto& c : cases) {
    FakeGateway gateway;
    if (c.greeting) gateway.greet_each_connection(*c.greeting);
    if (c.answer) gateway.enqueue(*c.answer);
    const std::string address = gateway.url() + "/x";
    const auto [result, closed] = exchange_and_closed(gateway, get(address), options);
    if (!c.kind) {
      ASSERT_FALSE(result.error) << c.name;
      EXPECT_EQ(result.status, 200) << c.name;
      EXPECT_EQ(result.body, "ok") << c.name;
      continue;
    }
    ASSERT_TRUE(result.error) << c.name;
    EXPECT_EQ(result.error->kind, *c.kind) << c.name;
    EXPECT_EQ(result.error->description(), "error sending request for url (" + address + ")");
    // Every failing case, timeouts included, leaves no connection open at the gateway.
    EXPECT_TRUE(closed) << c.name;
  }
}

TEST(HttpClientAnswers, AProxyThatDoesNotSpeakHttpFailsTheTunnelAtOnce) {
  for (const auto* greeting : {"SSH-2.0-OpenSSH_9.2\r\n", "hello\n"}) {
    FakeGateway proxy;
    proxy.greet_each_connection(greeting);
    ClientOptions options{.total_timeout = 1s};
    // Only https_proxy is set and the address is https, so the request must go through the proxy,
    // and gateway.invalid is never reached directly.
    options.proxies = ProxyRules({.https_proxy = proxy.url()});
    const std::string address = "https://gateway.invalid/x";
    const auto [result, closed] = exchange_and_closed(proxy, get(address), options);
    ASSERT_TRUE(result.error) << greeting;
    // No connection to the gateway could be set up.
    EXPECT_EQ(result.error->kind, SendErrorKind::connect) << greeting;
    EXPECT_EQ(result.error->description(), "error sending request for url (" + address + ")");
    // closed is checked against the proxy, the only peer that got a connection.
    EXPECT_TRUE(closed) << greeting;
  }
}

TEST(HttpClientAnswers, AConnectionWhoseAnswerMayNotHaveEndedCleanlyIsNotReused) {
  // What a reused connection would take for the next request's answer.
  const std::string stale = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
  // Each case leaves its connection unfit for reuse. The reasons are an upgrade by 101, extra
  // bytes after the body, a 204 with a body it may not have, a body refused for its length, or a
  // body ended by the close.
  const struct {
    std::string name;
    RawAnswer raw;
    std::uint16_t status;
    std::optional<std::string> body;
  } cases[] = {
      {"switching protocols",
       {"HTTP/1.1 101 Switching Protocols\r\nConnection: upgrade\r\nUpgrade: websocket\r\n\r\n", "",
        false},
       101,
       ""},
      {"bytes after the answer",
       {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok" + stale, "", false},
       200,
       "ok"},
      {"a body where none may be",
       {"HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n" + stale, "", false},
       204,
       ""},
      {"a length past the cap",
       {"HTTP/1.1 200 OK\r\nContent-Length: 268435457\r\n\r\nab", "", false},
       200,
       std::nullopt},
      {"close-delimited", {"HTTP/1.1 200 OK\r\n\r\nuntil the end", "", true}, 200, "until the end"},
  };
  for (const auto& c : cases) {
    FakeGateway gateway;
    gateway.enqueue(c.raw);
    const auto [first, second] =
        run_async([&]() -> asio::awaitable<std::pair<test::Exchange, test::Exchange>> {
          const auto client = make_client(co_await asio::this_coro::executor);
          // If the first connection were reused, the second exchange would read the stale answer,
          // status 200 with an empty body, instead of the gateway's {}.
          auto answered = co_await exchange_on(client, get(gateway.url() + "/a"));
          co_return std::pair(answered, co_await exchange_on(client, get(gateway.url() + "/b")));
        });
    ASSERT_FALSE(first.error) << c.name;
    EXPECT_EQ(first.status, c.status) << c.name;
    EXPECT_EQ(first.body, c.body) << c.name;
    EXPECT_EQ(second.body, "{}") << c.name;
    const auto requests = gateway.requests();
    ASSERT_EQ(requests.size(), 2u) << c.name;
    // Different connection ids show that the first connection was dropped rather than pooled.
    EXPECT_NE(requests[1].connection, requests[0].connection) << c.name;
  }
}

// A pooled connection reads each answer's head into a room it keeps and gives back at the next
// answer: heads far larger than the room, and answers arrived whole or split across many reads,
// one after another on one connection, each come out as they were sent.
TEST(HttpClientAnswers, OnePooledConnectionReadsAnswersOfEverySizeAndSplitOneAfterAnother) {
  // Each line is X-Filler-<i>: plus 100 bytes plus CRLF. That is 114 bytes for a one-digit i and
  // 115 for two digits, so filler(64) is 10*114 + 54*115 = 7350 bytes and filler(12) is 1370.
  const auto filler = [](int lines) {
    std::string fields;
    for (int i = 0; i < lines; ++i)
      fields += "X-Filler-" + std::to_string(i) + ": " + std::string(100, 'f') + "\r\n";
    return fields;
  };
  const struct {
    std::string name;
    RawAnswer raw;
    std::uint16_t status;
    std::string body;
  } answers[] = {
      {"arrived whole",
       {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst", "", false},
       200,
       "first"},
      {"a head many times the room",
       {"HTTP/1.1 203 Big\r\n" + filler(64) + "Content-Length: 3\r\n\r\nbig", "", false},
       203,
       "big"},
      {"split into single bytes, after an interim answer",
       {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 5\r\n\r\nsplit", "",
        false, 1ms},
       201,
       "split"},
      {"a large head split into single bytes",
       {"HTTP/1.1 202 Accepted\r\n" + filler(12) + "Content-Length: 4\r\n\r\nslow", "", false, 1ms},
       202,
       "slow"},
      {"whole again", {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nlast", "", false}, 200, "last"},
  };
  FakeGateway gateway;
  // All five answers are queued up front and handed out in order to the five requests.
  for (const auto& answer : answers)
    gateway.enqueue(answer.raw);
  const auto results = run_async([&]() -> asio::awaitable<std::vector<test::Exchange>> {
    const auto client = make_client(co_await asio::this_coro::executor);
    std::vector<test::Exchange> read;
    // Each request is sent only after the previous answer is read, so every one can use the single
    // pooled connection.
    for (std::size_t i = 0; i < std::size(answers); ++i)
      read.push_back(co_await exchange_on(client, get(gateway.url() + "/x")));
    co_return read;
  });
  ASSERT_EQ(results.size(), std::size(answers));
  for (std::size_t i = 0; i < results.size(); ++i) {
    ASSERT_FALSE(results[i].error) << answers[i].name;
    EXPECT_EQ(results[i].status, answers[i].status) << answers[i].name;
    EXPECT_EQ(results[i].body, answers[i].body) << answers[i].name;
  }
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), std::size(answers));
  // Every request went over the first one's connection, so no answer, however large or split, cost
  // the connection.
  for (const auto& request : requests)
    EXPECT_EQ(request.connection, requests[0].connection);
}

}  // namespace
}  // namespace quillbox::http_client
