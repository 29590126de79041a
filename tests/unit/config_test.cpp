// The configuration read from the environment: defaults, empty values kept, values that are
// not UTF-8 counted as unset, the logging variables, the transport switch, and the warnings
// about proxy variables.

#include "main/config.h"
#include "main/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillbox {
namespace {

constexpr const char* variables[] = {"QUILLBOX_GATEWAY_URL", "QUILLBOX_API_KEY",
                                     "QUILLBOX_MCP_TRANSPORT"};

// Sets every variable to `value`, or unsets them all.
program::Config config_with(const std::optional<std::string>& value) {
  for (const auto* name : variables) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  auto config = program::read_config({});
  for (const auto* name : variables)
    unsetenv(name);
  return config;
}

TEST(Config, UnsetAndNotUtf8TakeTheDefaultsWhileEmptyStaysEmpty) {
  for (const auto& unset : {std::optional<std::string>{}, std::optional<std::string>{"a\xFF"}}) {
    const auto config = config_with(unset);
    EXPECT_EQ(config.gateway_url, "http://localhost:7878");
    EXPECT_EQ(config.api_key, std::nullopt);
    EXPECT_EQ(config.transport, "stdio");
  }
  const auto empty = config_with("");
  EXPECT_EQ(empty.gateway_url, "");
  EXPECT_EQ(empty.api_key, "");
  EXPECT_EQ(empty.transport, "");
  const auto odd = config_with(" Http \xC3\xA9");
  EXPECT_EQ(odd.gateway_url, " Http \xC3\xA9");
  EXPECT_EQ(odd.api_key, " Http \xC3\xA9");
}

TEST(Config, LoggingVariablesAreReadFirstAndKeptAsTheyStand) {
  const struct {
    std::optional<std::string> no_color;
    std::optional<std::string> filter;
    program::LoggingConfig read;
  } cases[] = {
      {std::nullopt, std::nullopt, {std::nullopt, std::nullopt}},
      {"", "", {"", ""}},
      {"1", "quillbox_mcp=debug,warn", {"1", "quillbox_mcp=debug,warn"}},
      {"a\xFF", "info\xFF", {std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    for (const auto& [name, value] :
         {std::pair{"NO_COLOR", c.no_color}, {"QUILLBOX_LOG", c.filter}}) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
    const auto logging = program::read_logging_config();
    unsetenv("NO_COLOR");
    unsetenv("QUILLBOX_LOG");
    EXPECT_EQ(logging.no_color, c.read.no_color) << c.no_color.value_or("<unset>");
    EXPECT_EQ(logging.filter, c.read.filter) << c.filter.value_or("<unset>");
    const auto config = program::read_config(logging);
    EXPECT_EQ(config.logging.no_color, c.read.no_color);
    EXPECT_EQ(config.logging.filter, c.read.filter);
  }
}

constexpr const char* proxy_variables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "no_proxy",
                                           "NO_PROXY"};

// Sets exactly the given proxy variables, reads the configuration, and unsets them again.
program::Config config_with_proxies(const std::map<std::string, std::string>& values) {
  for (const auto* name : proxy_variables)
    unsetenv(name);
  for (const auto& [name, value] : values)
    setenv(name.c_str(), value.c_str(), 1);
  auto config = program::read_config({});
  for (const auto* name : proxy_variables)
    unsetenv(name);
  return config;
}

TEST(Config, ProxyVariablesThatCannotBeUsedAreNamedWithTheReasonButNeverTheirValue) {
  const std::string tail = "; requests it would carry fail with \"builder error\" instead of "
                           "going direct";
  const std::string socks = R"(the scheme "socks5" is not supported (only http proxies are))";
  const std::string tls = R"(the scheme "https" is not supported (only http proxies are))";
  const std::string unparsable = "its value is not a proxy address";
  const struct {
    std::map<std::string, std::string> variables;
    std::vector<std::string> warnings;
  } cases[] = {
      {{}, {}},
      {{{"http_proxy", ""}, {"https_proxy", ""}}, {}},
      {{{"http_proxy", "proxy:3128"}, {"HTTPS_PROXY", "http://user:secret@proxy:3128"}}, {}},
      {{{"http_proxy", "socks5://user:secret@127.0.0.1:1080"}},
       {"http_proxy is not used: " + socks + tail}},
      {{{"HTTPS_PROXY", "https://user:secret@proxy"}}, {"HTTPS_PROXY is not used: " + tls + tail}},
      {{{"https_proxy", "user:secret@exa mple:3128"}, {"HTTPS_PROXY", "socks5://proxy"}},
       {"https_proxy is not used: " + unparsable + tail}},
      {{{"https_proxy", "proxy:3128"}, {"HTTPS_PROXY", "socks5://proxy"}}, {}},
      {{{"http_proxy", "http://user:secret@exa mple"}, {"https_proxy", "socks5://proxy"}},
       {"http_proxy is not used: " + unparsable + tail,
        "https_proxy is not used: " + socks + tail}},
      {{{"http_proxy", "proxy:3128"}, {"no_proxy", "socks5://proxy"}}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(program::proxy_warnings(config_with_proxies(c.variables)), c.warnings)
        << ::testing::PrintToString(c.variables);
  }
}

TEST(Config, OnlyTheExactWordHttpSelectsHttp) {
  EXPECT_TRUE(program::selects_http("http"));
  for (const auto* other : {"HTTP", "Http", "https", " http", "http ", "", "stdio"}) {
    EXPECT_FALSE(program::selects_http(other)) << other;
  }
}

}  // namespace
}  // namespace quillbox
