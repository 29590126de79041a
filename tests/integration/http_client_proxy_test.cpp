/*
 * Checks how the client routes requests through proxies set in ClientOptions, using FakeGateway
 * both as the proxy and as the target and reading which of them saw each request. A request
 * through an HTTP proxy carries the full address as its target. no_proxy entries send matching
 * hosts straight to the target. A proxy the client cannot use makes the send fail with a builder
 * error before anything reaches either peer, unless no_proxy exempts the host.
 */
#include "http_client/client.h"
#include "support/client_exchange.h"
#include "support/fake_gateway.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace quillbox::http_client {
namespace {

using test::Answer;
using test::exchange;
using test::FakeGateway;
using test::get;

// The proxy address embeds user u and password p, which the first test expects sent as a Basic
// Proxy-Authorization header.
ClientOptions through(const FakeGateway& proxy, std::optional<std::string> no_proxy = {}) {
  ClientOptions options;
  options.proxies = ProxyRules({.http_proxy = fmt::format("http://u:p@127.0.0.1:{}", proxy.port()),
                                .no_proxy = std::move(no_proxy)});
  return options;
}

TEST(HttpClientProxy, HttpAddressesGoToTheProxyInAbsoluteFormWithItsCredentials) {
  FakeGateway proxy;
  const auto result =
      exchange(get("http://gateway.invalid:7878/api/v1/graph?depth=2"), through(proxy));
  EXPECT_EQ(result.body, "{}");
  const auto requests = proxy.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The target is the full address with port and query, the absolute form a proxy needs.
  // gateway.invalid is never resolved, since the connection goes to the proxy.
  EXPECT_EQ(requests[0].target, "http://gateway.invalid:7878/api/v1/graph?depth=2");
  EXPECT_EQ(requests[0].header("host"), "gateway.invalid:7878");
  EXPECT_EQ(requests[0].header("proxy-authorization"), "Basic dTpw");
}

TEST(HttpClientProxy, HostsNamedInNoProxyAreReachedDirectly) {
  FakeGateway proxy;
  FakeGateway gateway;
  for (const auto& no_proxy : {"*", "127.0.0.1", "localhost, 127.0.0.1"}) {
    const auto result = exchange(get(gateway.url() + "/direct"), through(proxy, no_proxy));
    EXPECT_EQ(result.body, "{}") << no_proxy;
  }
  EXPECT_EQ(gateway.requests().size(), 3u);
  EXPECT_TRUE(proxy.requests().empty());
}

TEST(HttpClientProxy, AnAddressInNoProxyIsNotADomainSuffix) {
  FakeGateway proxy;
  FakeGateway gateway;
  for (const auto& no_proxy : {"0.0.1", ".0.0.1", "1", "127.0.0.10", "::1"}) {
    const auto result = exchange(get(gateway.url() + "/proxied"), through(proxy, no_proxy));
    EXPECT_EQ(result.body, "{}") << no_proxy;
  }
  EXPECT_TRUE(gateway.requests().empty());
  const auto requests = proxy.requests();
  ASSERT_EQ(requests.size(), 5u);
  for (const auto& request : requests)
    EXPECT_EQ(request.target, gateway.url() + "/proxied");
}

ClientOptions with_proxies(std::optional<std::string> http_proxy,
                           std::optional<std::string> https_proxy,
                           std::optional<std::string> no_proxy = {}) {
  ClientOptions options;
  options.proxies = ProxyRules({.http_proxy = std::move(http_proxy),
                                .https_proxy = std::move(https_proxy),
                                .no_proxy = std::move(no_proxy)});
  return options;
}

TEST(HttpClientProxy, AProxyThatCannotBeUsedFailsTheSendUnlessNoProxyExemptsTheHost) {
  FakeGateway proxy;
  FakeGateway gateway;
  const auto at = [&](std::string_view scheme) {
    return fmt::format("{}://user:secret@127.0.0.1:{}", scheme, proxy.port());
  };
  // An https address where nothing listens: going direct would fail to connect instead.
  const auto tls_address = fmt::format("https://127.0.0.1:{}/x", test::closed_port());
  // The socks5, socks5h and https proxy schemes, a space in the host, an empty host and a
  // non-numeric port each make a proxy unusable. In the socks5h row the http address picks
  // http_proxy, and localhost does not exempt 127.0.0.1.
  const struct {
    std::optional<std::string> http_proxy;
    std::optional<std::string> https_proxy;
    std::optional<std::string> no_proxy;
    std::string address;
    bool direct;  // otherwise the send fails with "builder error"
  } cases[] = {
      {at("socks5"), std::nullopt, std::nullopt, gateway.url() + "/x", false},
      {at("socks5h"), at("http"), std::nullopt, gateway.url() + "/x", false},
      {at("https"), std::nullopt, "localhost", gateway.url() + "/x", false},
      {"exa mple:3128", std::nullopt, std::nullopt, gateway.url() + "/x", false},
      {"http://", std::nullopt, std::nullopt, gateway.url() + "/x", false},
      {std::nullopt, at("socks5"), std::nullopt, tls_address, false},
      {at("http"), at("https"), std::nullopt, tls_address, false},
      {std::nullopt, "proxy:3128x", std::nullopt, tls_address, false},
      {at("socks5"), std::nullopt, "127.0.0.1", gateway.url() + "/direct", true},
      {at("https"), std::nullopt, "*", gateway.url() + "/direct", true},
  };
  for (const auto& c : cases) {
    const auto result =
        exchange(get(c.address), with_proxies(c.http_proxy, c.https_proxy, c.no_proxy));
    if (c.direct) {
      EXPECT_EQ(result.body, "{}") << c.address;
      continue;
    }
    ASSERT_TRUE(result.error) << c.address;
    EXPECT_EQ(result.error->kind, SendErrorKind::builder) << c.address;
    EXPECT_EQ(result.error->description(), "builder error") << c.address;
  }
  const auto requests = gateway.requests();
  // Only the two exempt cases reached the gateway, and the proxy got nothing, so unusable proxies
  // fail before any connection is made.
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests)
    EXPECT_EQ(request.target, "/direct");
  EXPECT_TRUE(proxy.requests().empty());
}

TEST(HttpClientProxy, ARedirectThatWouldNeedAnUnusableProxyFailsTheSend) {
  FakeGateway gateway;
  const auto location = fmt::format("https://127.0.0.1:{}/next", test::closed_port());
  gateway.enqueue(Answer(302, "", {{"Location", location}}));
  // The first request has no proxy for http and goes direct. The redirect to an https address
  // would need the socks5 https_proxy, so the send fails there.
  const auto result =
      exchange(get(gateway.url() + "/first"), with_proxies(std::nullopt, "socks5://proxy:1080"));
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->description(), "builder error");
  // Only the first request was made, and the redirect was never sent.
  EXPECT_EQ(gateway.requests().size(), 1u);
}

}  // namespace
}  // namespace quillbox::http_client
