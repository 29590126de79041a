#include "gateway/client.h"
#include "support/client_exchange.h"
#include "support/fake_gateway.h"
#include "support/run_async.h"

#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace quillbox::gateway {
namespace {

using testing::Answer;
using testing::Build;
using testing::exchange;
using testing::exchange_on;
using testing::FakeGateway;
using testing::Fault;
using testing::get;
using testing::make_client;
using testing::RawAnswer;
using testing::run_async;

Build with_method(Method method, std::string address) {
  return [method, address](const std::shared_ptr<Client>& client) {
    auto request = start_request(client, method, address);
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
          run_async([&]() -> asio::awaitable<std::pair<testing::Exchange, testing::Exchange>> {
            const auto client = make_client(co_await asio::this_coro::executor);
            auto pooled = co_await exchange_on(client, with_method(method, address));
            gateway.enqueue(fault);
            co_return std::pair(pooled, co_await exchange_on(client, with_method(method, address)));
          });
      EXPECT_EQ(first.body, "{}");
      ASSERT_TRUE(second.error);
      EXPECT_EQ(second.error->kind, SendErrorKind::request);
      EXPECT_EQ(second.error->description(), "error sending request for url (" + address + ")");
      EXPECT_FALSE(gateway.wait_for_requests(3, 200ms));
      const auto requests = gateway.requests();
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[1].connection, requests[0].connection);
    }
  }
}

TEST(HttpClientAnswers, AnIdleConnectionTheGatewayClosedIsDroppedBeforeItIsUsed) {
  FakeGateway gateway;
  Answer closing(200, "first");
  closing.close_after = true;
  gateway.enqueue(closing);
  const auto [first, second] =
      run_async([&]() -> asio::awaitable<std::pair<testing::Exchange, testing::Exchange>> {
        const auto client = make_client(co_await asio::this_coro::executor);
        auto pooled = co_await exchange_on(client, get(gateway.url() + "/a"));
        EXPECT_TRUE(gateway.wait_for_open_connections(0));
        co_return std::pair(pooled, co_await exchange_on(client, get(gateway.url() + "/b")));
      });
  EXPECT_EQ(first.body, "first");
  EXPECT_EQ(second.body, "{}");
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].connection, requests[0].connection);
}

TEST(HttpClientAnswers, ReadsChunkedCloseDelimitedAndInterimAnswers) {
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
    const auto result = exchange(get(gateway.url() + "/x"));
    ASSERT_FALSE(result.error) << c.name;
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.body, c.body) << c.name;
  }
}

TEST(HttpClientAnswers, HostileAnswersEndTheExchangeWithinTheLimits) {
  const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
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
    const auto result = exchange(get(gateway.url() + "/x"));
    if (!c.status) {
      ASSERT_TRUE(result.error) << c.name;
      EXPECT_EQ(result.error->kind, SendErrorKind::request) << c.name;
      continue;
    }
    ASSERT_FALSE(result.error) << c.name;
    EXPECT_EQ(result.status, *c.status) << c.name;
    EXPECT_EQ(result.body, std::nullopt) << c.name;
  }
}

}  // namespace
}  // namespace quillbox::gateway
