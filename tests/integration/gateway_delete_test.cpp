// Deletes on a client of their own: never on a pooled connection, given up after ten seconds,
// and sent through the proxies of the shared client.

#include "http_client/client.h"
#include "support/client_exchange.h"
#include "support/fake_gateway.h"
#include "support/run_async.h"
#include "tools/gateway_request.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using namespace std::chrono_literals;

namespace quillbox::tools {
namespace {

using http_client::Client;
using http_client::SendErrorKind;
using test::Answer;
using test::BodyEnd;
using test::Build;
using test::Exchange;
using test::exchange_on;
using test::FakeGateway;
using test::Fault;
using test::get;
using test::make_client;
using test::run_async;

// Two GETs share one pooled connection, while each delete opens a connection of its own, distinct
// from the GETs' and from each other's; once the client is gone no connection stays open.
TEST(GatewayDelete, ReusesPooledConnectionsButNeverForDeletes) {
  FakeGateway gateway;
  run_async([&]() -> asio::awaitable<int> {
    const auto client = make_client(co_await asio::this_coro::executor);
    for (int i = 0; i < 2; ++i)
      co_await exchange_on(client, get(gateway.url() + "/get"));
    for (int i = 0; i < 2; ++i) {
      co_await exchange_on(client, [&](const std::shared_ptr<Client>& shared) {
        return delete_request(shared, gateway.url(), "/delete", std::nullopt);
      });
    }
    co_return 0;
  });
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].connection, requests[1].connection);
  EXPECT_NE(requests[2].connection, requests[0].connection);
  EXPECT_NE(requests[3].connection, requests[2].connection);
  EXPECT_TRUE(gateway.wait_for_open_connections(0));  // the pool went with its client
}

// The first request to arrive is never answered and the second gets a 200 head with a stalled
// body: the first ends in a timeout, the second keeps its status with no body and no error, and
// both give up between 10 and 11 seconds.
TEST(GatewayDelete, DeleteGivesUpAfterTenSecondsWaitingForTheHeadOrTheBody) {
  FakeGateway gateway;
  gateway.enqueue(Fault::never_answer);
  Answer stalled(200, "0123456789");
  stalled.body_end = BodyEnd::stalled;
  gateway.enqueue(stalled);
  const auto [a, b] = run_async([&]() -> asio::awaitable<std::tuple<Exchange, Exchange>> {
    const auto client = make_client(co_await asio::this_coro::executor);
    const auto delete_path = [&](std::string path) -> Build {
      return [&gateway, path](const std::shared_ptr<Client>& shared) {
        return delete_request(shared, gateway.url(), path, std::nullopt);
      };
    };
    auto first = exchange_on(client, delete_path("/a"));
    auto second = exchange_on(client, delete_path("/b"));
    // The && operator runs both exchanges at once and waits for both, so the whole test takes
    // about ten seconds, not twenty.
    co_return co_await (std::move(first) && std::move(second));
  });
  // The two run at once; the one that arrived first met the silent answer.
  const bool a_first = gateway.requests().at(0).target == "/a";
  const Exchange& silent = a_first ? a : b;
  const Exchange& cut = a_first ? b : a;
  ASSERT_TRUE(silent.error);
  EXPECT_EQ(silent.error->kind, SendErrorKind::timeout);
  EXPECT_FALSE(cut.error);
  EXPECT_EQ(cut.status, 200);
  // Giving up on the body keeps the status already read and leaves the body empty rather than
  // reporting an error.
  EXPECT_EQ(cut.body, std::nullopt);
  for (const auto& result : {silent, cut}) {
    EXPECT_GE(result.took, 10s);
    EXPECT_LT(result.took, 11s);
  }
}

// With an HTTP proxy configured, the delete goes to the proxy with the full gateway URL as its
// target; the .invalid host cannot resolve, so the answer can only have come through the proxy.
TEST(GatewayDelete, GoesThroughTheProxiesOfTheSharedClient) {
  FakeGateway proxy;
  http_client::ClientOptions options;
  options.proxies = http_client::ProxyRules({.http_proxy = proxy.url()});
  const std::string gateway_url = "http://gateway.invalid:7878";
  const auto result = test::exchange(
      [&](const std::shared_ptr<Client>& shared) {
        return delete_request(shared, gateway_url, "/api/v1/capsules/c-1", std::nullopt);
      },
      options);
  EXPECT_EQ(result.body, "{}");
  const auto requests = proxy.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "DELETE");
  EXPECT_EQ(requests[0].target, gateway_url + "/api/v1/capsules/c-1");
}

}  // namespace
}  // namespace quillbox::tools
