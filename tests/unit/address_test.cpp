// Gateway addresses taken apart: which hosts can be hosts, what the request line and the Host
// header carry, and which redirect locations can be followed.

#include "http_client/address.h"
#include "http_client/redirect.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillbox::http_client {
namespace {

TEST(Address, HostsThatCannotBeHostsMakeTheAddressUnparsable) {
  const std::string refused[] = {
      "http://exa mple.test",
      "http://exa mple.test:8080/api",
      "https://exa mple.test/",
      "http://exa%20mple.test/",
      "http://gw /x",
      "http://a\tb/",
      "http://a\x01"
      "b/",
      "http://a\x7F"
      "b/",
      "http://a%00b/",
      "http://a<b/",
      "http://a>b/",
      "http://a\\b/",
      "http://a^b/",
      "http://a|b/",
      "http://a%25b/",
      "http://a%2Fb/",
      "http://a%3Ab/",
      "http://a%40b/",
      "http://a%23b/",
      "http://a%3Fb/",
      "http://a%5Bb%5D/",
      "http://a%5Cb/",
      "http://a:b",
      "http://gw:80x/",
      "http://u@v@gw/",
      "http://[::1]x/",
      "http://[v1.x]/",
  };
  for (const auto& text : refused) {
    const auto parsed = parse_address(text);
    const auto* failure = parsed ? nullptr : &parsed.error();
    if (!failure) {
      ADD_FAILURE() << text << " parses";
      continue;
    }
    EXPECT_EQ(failure->kind, SendErrorKind::builder) << text;
    EXPECT_EQ(failure->description(), "builder error") << text;
  }
}

TEST(Address, HostsThatCanBeHostsParseWithUnsafePathAndQueryBytesEncoded) {
  const struct {
    std::string text;
    std::string host;
    std::string host_header;
    std::string target;
  } cases[] = {
      {"http://gw.example:8080/a b?q=x y", "gw.example", "gw.example:8080", "/a%20b?q=x%20y"},
      {"http://GW.Example/p|q<r>", "gw.example", "gw.example", "/p%7Cq%3Cr%3E"},
      {"http://gw?q", "gw", "gw", "/?q"},
      {"http://gw#part", "gw", "gw", "/"},
      {"http://a%41.test/", "aa.test", "aa.test", "/"},
      {"http://a!$&'()*+,;=b/", "a!$&'()*+,;=b", "a!$&'()*+,;=b", "/"},
      {"http://a{b}/", "a{b}", "a%7Bb%7D", "/"},
      {"http://ex\xC3\xA4mple.test/", "ex\xC3\xA4mple.test", "ex%C3%A4mple.test", "/"},
      {"http://ex%C3%A4mple.test/", "ex\xC3\xA4mple.test", "ex%C3%A4mple.test", "/"},
      {"http://127.0.0.1:7878/x", "127.0.0.1", "127.0.0.1:7878", "/x"},
      {"http://[::1]:8080/x", "::1", "[::1]:8080", "/x"},
      {"http://u:p%40ss@gw/", "gw", "gw", "/"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_address(c.text);
    const auto* address = parsed ? &*parsed : nullptr;
    if (!address) {
      ADD_FAILURE() << c.text << " does not parse";
      continue;
    }
    EXPECT_EQ(address->host, c.host) << c.text;
    EXPECT_EQ(address->host_header, c.host_header) << c.text;
    EXPECT_EQ(address->target, c.target) << c.text;
  }
}

TEST(Address, RedirectsToHostsThatCannotBeHostsAreNotFollowed) {
  const auto base = *parse_address("http://gw.example/a/b");
  const detail::Hop hop{Method::get, base, {}, std::nullopt};
  const struct {
    std::string location;
    std::optional<std::string> followed;  // the next hop's address, nullopt: not followed
  } cases[] = {
      {"http://exa mple.test/", std::nullopt},
      {"//exa%20mple.test/x", std::nullopt},
      {"http://other:80x/", std::nullopt},
      {"http://a|b/", std::nullopt},
      {"c d?e f", "http://gw.example/a/c%20d?e%20f"},
      {"//other.example/x y", "http://other.example/x%20y"},
      {"http://ex\xC3\xA4mple.test/", "http://ex%C3%A4mple.test/"},
  };
  for (const auto& c : cases) {
    const auto next = detail::follow_redirect(hop, 302, c.location);
    EXPECT_EQ(next.has_value(), c.followed.has_value()) << c.location;
    if (next && c.followed) EXPECT_EQ(next->address.text, *c.followed) << c.location;
  }
}

}  // namespace
}  // namespace quillbox::http_client
