// The configuration read from the environment: defaults, empty values kept, values that are
// not UTF-8 counted as unset, and the transport switch.

#include "main/config.h"
#include "main/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quillbox {
namespace {

constexpr const char* variables[] = {"QUILLBOX_GATEWAY_URL", "QUILLBOX_API_KEY",
                                     "QUILLBOX_MCP_TRANSPORT"};

// Sets every variable to `value`, or unsets them all.
Config config_with(const std::optional<std::string>& value) {
  for (const auto* name : variables) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  auto config = read_config();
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

TEST(Config, OnlyTheExactWordHttpSelectsHttp) {
  EXPECT_TRUE(selects_http("http"));
  for (const auto* other : {"HTTP", "Http", "https", " http", "http ", "", "stdio"}) {
    EXPECT_FALSE(selects_http(other)) << other;
  }
}

}  // namespace
}  // namespace quillbox
