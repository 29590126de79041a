#include "http_client/proxy.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace quillbox::http_client {
namespace {

Address address_of(const std::string& text) { return *parse_address(text); }

TEST(ProxyRules, NoProxyNamesHostsDomainSuffixesAndSingleAddresses) {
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
      {"127.0.0.1", "127.0.0.1", true},
      {"0.0.1", "127.0.0.1", false},
      {".0.0.1", "127.0.0.1", false},
      {"1", "127.0.0.1", false},
      {"127.0.0.1", "127.0.0.10", false},
      {"localhost", "127.0.0.1", false},
      {"gw.example,\t127.0.0.1", "127.0.0.1", true},
      {"*", "127.0.0.1", true},
      {"127.0.0.1", "gw.127.0.0.1", false},
      {"[::1]", "[::1]", true},
      {"::1", "[::1]", true},
      {"[0:0::1]", "[::1]", true},
      {"::1", "[::2]", false},
      {"[::1]", "127.0.0.1", false},
      {"*", "[::1]", true},
  };
  for (const auto& c : cases) {
    const ProxyRules rules(
        {.http_proxy = "proxy.example:3128", .https_proxy = {}, .no_proxy = c.no_proxy});
    const auto proxy = rules.proxy_for(address_of("http://" + c.host + "/x"));
    ASSERT_TRUE(proxy) << c.no_proxy << " / " << c.host;
    EXPECT_EQ(*proxy == nullptr, c.direct) << c.no_proxy << " / " << c.host;
  }
}

TEST(ProxyRules, EachSchemeHasItsOwnProxyAndCredentialsBecomeBasic) {
  const ProxyRules rules({.http_proxy = "http://a%20b:c@plain:8080", .https_proxy = "tunnel:3128"});
  const auto* plain = *rules.proxy_for(address_of("http://gw/"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->address.host, "plain");
  EXPECT_EQ(plain->address.port, 8080);
  EXPECT_EQ(plain->authorization, "Basic YSBiOmM=");
  const auto* tunnel = *rules.proxy_for(address_of("https://gw/"));
  ASSERT_TRUE(tunnel);
  EXPECT_EQ(tunnel->address.port, 3128);
  EXPECT_EQ(tunnel->authorization, std::nullopt);
  EXPECT_EQ(*ProxyRules({.http_proxy = ""}).proxy_for(address_of("http://gw/")), nullptr);
}

// `host`: the proxy's host and port ("host:port"), "" for no proxy; otherwise `reason`.
struct SettingCase {
  std::optional<std::string> setting;
  std::string host;
  std::string reason;
};

std::string unsupported(std::string_view scheme) {
  return fmt::format(R"(the scheme "{}" is not supported (only http proxies are))", scheme);
}

TEST(ProxyRules, OnlyPlainHttpProxiesCanBeUsedAndTheReasonNeverRepeatsTheValue) {
  const std::string unparsable = "its value is not a proxy address";
  const SettingCase cases[] = {
      {std::nullopt, "", ""},
      {"", "", ""},
      {"proxy.example:3128", "proxy.example:3128", ""},
      {"http://proxy.example:3128", "proxy.example:3128", ""},
      {"HTTP://Proxy.Example", "proxy.example:80", ""},
      {"http://user:secret@proxy:8080/", "proxy:8080", ""},
      {"socks5://user:secret@proxy:1080", "", unsupported("socks5")},
      {"socks5h://proxy:1080", "", unsupported("socks5h")},
      {"socks4://proxy", "", unsupported("socks4")},
      {"https://user:secret@proxy:443", "", unsupported("https")},
      {"HTTPS://proxy", "", unsupported("https")},
      {"ftp://files:21", "", unsupported("ftp")},
      {"user:secret@exa mple:3128", "", unparsable},
      {"http://user:secret@exa mple", "", unparsable},
      {"http://", "", unparsable},
      {":3128", "", unparsable},
      {"proxy:99999", "", unparsable},
      {"proxy:3128x", "", unparsable},
  };
  for (const auto& c : cases) {
    const auto proxy = parse_proxy(c.setting);
    const auto name = c.setting.value_or("<unset>");
    if (!c.reason.empty()) {
      ASSERT_FALSE(proxy) << name;
      EXPECT_EQ(proxy.error(), c.reason) << name;
      continue;
    }
    ASSERT_TRUE(proxy) << name << ": " << proxy.error();
    const auto host = *proxy ? fmt::format("{}:{}", (*proxy)->address.host, (*proxy)->address.port)
                             : std::string();
    EXPECT_EQ(host, c.host) << name;
  }
}

TEST(ProxyRules, AnUnusableSettingFailsItsSchemeUnlessNoProxyExemptsTheHost) {
  const ProxySettings settings{.http_proxy = "socks5://user:secret@proxy:1080",
                               .https_proxy = "tunnel:3128",
                               .no_proxy = "direct.example, 127.0.0.1"};
  const struct {
    std::string address;
    std::string route;  // "fails", "direct" or the proxy's host
  } cases[] = {
      {"http://gw.example/x", "fails"},       {"http://127.0.0.2/x", "fails"},
      {"http://direct.example/x", "direct"},  {"http://api.direct.example/x", "direct"},
      {"http://127.0.0.1:7878/x", "direct"},  {"https://gw.example/x", "tunnel"},
      {"https://direct.example/x", "direct"},
  };
  const ProxyRules rules(settings);
  for (const auto& c : cases) {
    const auto proxy = rules.proxy_for(address_of(c.address));
    const std::string route = !proxy ? "fails" : *proxy ? (*proxy)->address.host : "direct";
    EXPECT_EQ(route, c.route) << c.address;
  }
}

}  // namespace
}  // namespace quillbox::http_client
