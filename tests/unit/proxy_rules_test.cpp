#include "gateway/proxy.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox::gateway {
namespace {

Address address_of(const std::string& text) { return std::get<Address>(parse_address(text)); }

TEST(ProxyRules, NoProxyNamesHostsAndDomainSuffixes) {
  const struct {
    std::string no_proxy;
    std::string host;
    bool direct;
  } cases[] = {
      {"", "gw.example", false},
      {"*", "gw.example", true},
      {"gw.example", "gw.example", true},
      {"GW.Example", "gw.example", true},
      {"example", "gw.example", true},
      {".example", "gw.example", true},
      {"w.example", "gw.example", false},
      {"other.example, gw.example ", "gw.example", true},
      {"gw.example.org", "gw.example", false},
      {"*.example", "gw.example", false},
  };
  for (const auto& c : cases) {
    const ProxyRules rules(
        {.http_proxy = "proxy.example:3128", .https_proxy = {}, .no_proxy = c.no_proxy});
    const auto* proxy = rules.proxy_for(address_of("http://" + c.host + "/x"));
    EXPECT_EQ(proxy == nullptr, c.direct) << c.no_proxy;
  }
}

TEST(ProxyRules, EachSchemeHasItsOwnProxyAndCredentialsBecomeBasic) {
  const ProxyRules rules({.http_proxy = "http://a%20b:c@plain:8080", .https_proxy = "tunnel:3128"});
  const auto* plain = rules.proxy_for(address_of("http://gw/"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->address.host, "plain");
  EXPECT_EQ(plain->address.port, 8080);
  EXPECT_EQ(plain->authorization, "Basic YSBiOmM=");
  const auto* tunnel = rules.proxy_for(address_of("https://gw/"));
  ASSERT_TRUE(tunnel);
  EXPECT_EQ(tunnel->address.port, 3128);
  EXPECT_EQ(tunnel->authorization, std::nullopt);
  EXPECT_FALSE(ProxyRules({.http_proxy = ""}).proxy_for(address_of("http://gw/")));
  EXPECT_FALSE(ProxyRules({.http_proxy = "ftp://files:21"}).proxy_for(address_of("http://gw/")));
  EXPECT_FALSE(ProxyRules({.http_proxy = "https://tls:443"}).proxy_for(address_of("http://gw/")));
}

}  // namespace
}  // namespace quillbox::gateway
