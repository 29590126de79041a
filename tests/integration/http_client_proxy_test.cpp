#include "gateway/client.h"
#include "support/client_exchange.h"
#include "support/fake_gateway.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace quillbox::gateway {
namespace {

using testing::exchange;
using testing::FakeGateway;
using testing::get;

ClientOptions through(const FakeGateway& proxy, std::optional<std::string> no_proxy = {}) {
  ClientOptions options;
  options.proxy = ProxySettings{.http_proxy = fmt::format("http://u:p@127.0.0.1:{}", proxy.port()),
                                .no_proxy = std::move(no_proxy)};
  return options;
}

TEST(HttpClientProxy, HttpAddressesGoToTheProxyInAbsoluteFormWithItsCredentials) {
  FakeGateway proxy;
  const auto result =
      exchange(get("http://gateway.invalid:7878/api/v1/graph?depth=2"), through(proxy));
  EXPECT_EQ(result.body, "{}");
  const auto requests = proxy.requests();
  ASSERT_EQ(requests.size(), 1u);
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

}  // namespace
}  // namespace quillbox::gateway
