/*
 * Exercises the HTTP client's HTTPS path against a local fake gateway whose certificates come from
 * a test CA. It checks that the gateway is verified by IP address and by DNS name, and that two
 * requests on one client share a connection. It checks that a misnamed or self-signed certificate
 * fails as a connect error before any request reaches the gateway, and that HTTPS through a proxy
 * goes through a CONNECT tunnel. The suite points SSL_CERT_FILE at the test CA before its first
 * test runs, so every client verifies against that CA.
 */
#include "http_client/client.h"
#include "support/client_exchange.h"
#include "support/fake_gateway.h"
#include "support/run_async.h"
#include "support/test_certificates.h"

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace asio = boost::asio;

namespace quillbox::http_client {
namespace {

using test::exchange;
using test::exchange_on;
using test::FakeGateway;
using test::get;
using test::make_client;
using test::test_certificate_authority;

// The system store is replaced by the test's CA the way a user would do it, before the
// first TLS connection of the process loads it.
class HttpClientTls : public ::testing::Test {
 protected:
  // Runs once, before the suite's first test, so the variables are set before any TLS connection
  // in the process loads the store.
  static void SetUpTestSuite() {
    setenv("SSL_CERT_FILE", test_certificate_authority().certificate_file().c_str(), 1);
    // Without this, a certificate directory from the environment would still feed the store
    // alongside the test CA.
    unsetenv("SSL_CERT_DIR");
  }
};

TEST_F(HttpClientTls, VerifiesTheGatewayByAddressOrNameAndReusesTheSession) {
  FakeGateway gateway(test_certificate_authority().server_files("IP:127.0.0.1,DNS:localhost"));
  for (const auto& host : {std::string("127.0.0.1"), std::string("localhost")}) {
    const auto address = fmt::format("https://{}:{}/health/ready", host, gateway.port());
    const auto [first, second] =
        test::run_async([&]() -> asio::awaitable<std::pair<test::Exchange, test::Exchange>> {
          // Both exchanges go through this one client, which is what lets the second reuse the
          // first's connection.
          const auto client = make_client(co_await asio::this_coro::executor);
          auto one = co_await exchange_on(client, get(address));
          co_return std::pair(one, co_await exchange_on(client, get(address)));
        });
    EXPECT_EQ(first.body, "{}") << host;
    EXPECT_EQ(second.body, "{}") << host;
  }
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].connection, requests[1].connection);
  EXPECT_EQ(requests[2].connection, requests[3].connection);
  // The Host header carries the name the URL gave, not the address it resolved to, along with the
  // port.
  EXPECT_EQ(requests[2].header("host"), fmt::format("localhost:{}", gateway.port()));
}

TEST_F(HttpClientTls, AnUntrustedOrMisnamedCertificateIsAFailedConnection) {
  const auto& ca = test_certificate_authority();
  FakeGateway misnamed(ca.server_files("DNS:other.example"));
  FakeGateway untrusted(ca.self_signed_files("IP:127.0.0.1"));
  for (const auto* gateway : {&misnamed, &untrusted}) {
    const auto result = exchange(get(gateway->url() + "/x"));
    ASSERT_TRUE(result.error) << gateway->url();
    EXPECT_EQ(result.error->kind, SendErrorKind::connect) << gateway->url();
    // The gateway saw nothing, so the failure happened during the handshake, before any request
    // was written.
    EXPECT_TRUE(gateway->requests().empty());
  }
}

TEST_F(HttpClientTls, HttpsThroughAProxyGoesThroughAConnectTunnel) {
  FakeGateway gateway(test_certificate_authority().server_files("DNS:localhost"));
  FakeGateway proxy;
  // The proxy's one queued answer is a tunnel to the gateway's port.
  proxy.enqueue(test::Tunnel{gateway.port()});
  ClientOptions options;
  options.proxies =
      ProxyRules({.https_proxy = fmt::format("user:p%40ss@127.0.0.1:{}", proxy.port())});
  const auto result =
      exchange(get(fmt::format("https://localhost:{}/api/v1/skills", gateway.port())), options);
  EXPECT_EQ(result.body, "{}");
  const auto tunnelled = proxy.requests();
  ASSERT_EQ(tunnelled.size(), 1u);
  EXPECT_EQ(tunnelled[0].method, "CONNECT");
  // A CONNECT target is the destination's host and port, not a URL.
  EXPECT_EQ(tunnelled[0].target, fmt::format("localhost:{}", gateway.port()));
  EXPECT_EQ(tunnelled[0].header("proxy-authorization"), "Basic dXNlcjpwQHNz");
  ASSERT_EQ(gateway.requests().size(), 1u);
  EXPECT_EQ(gateway.requests()[0].target, "/api/v1/skills");
  // The proxy's credentials go only on the CONNECT, never through the tunnel to the gateway.
  EXPECT_EQ(gateway.requests()[0].header("proxy-authorization"), std::nullopt);
}

}  // namespace
}  // namespace quillbox::http_client
