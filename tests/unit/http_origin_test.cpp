#include "mcp/http/origin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbox::mcp {
namespace {

TEST(HttpOrigin, OnlyHttpOriginsOfLoopbackNamesPassAndNothingMayFollowTheirPort) {
  // The scheme must be http or https in any case. A user part, path, trailing slash, query, empty
  // port, longer name, other 127 address, spelled-out IPv6 form or other scheme all fail.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://localhost", true},
      {"https://LocalHost:8443", true},
      {"HTTP://127.0.0.1", true},
      {"http://127.0.0.1:80", true},
      {"http://[::1]", true},
      {"http://[::1]:3000", true},
      {"http://127.0.0.1:80@evil.example", false},
      {"http://evil.example@127.0.0.1", false},
      {"http://localhost/", false},
      {"http://localhost/path", false},
      {"http://localhost:", false},
      {"http://localhost:65536", false},
      {"http://localhost:8x", false},
      {"http://localhost?x", false},
      {"http://localhost.example.com", false},
      {"http://127.0.0.1.example.com", false},
      {"http://127.255.3.4", false},
      {"http://[0:0:0:0:0:0:0:1]", false},
      {"http://[::1", false},
      {"vscode-webview://localhost", false},
      {"ftp://localhost", false},
      {"http://", false},
      {"localhost", false},
      {"null", false},
      {"", false},
  };
  for (const auto& [origin, loopback] : cases) {
    EXPECT_EQ(is_loopback_origin(origin), loopback) << origin;
  }
}

TEST(HttpOrigin, HostIsLoopbackOnlyAsOneOfThreeNamesWithAnOptionalPort) {
  // A host follows the origin rules without a scheme: one of the three names, an optional
  // non-empty numeric port, and no user part or trailing text.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"localhost", true},       {"LOCALHOST:7880", true},
      {"127.0.0.1", true},       {"127.0.0.1:7880", true},
      {"[::1]", true},           {"[::1]:7880", true},
      {"evil.example", false},   {"localhost.evil", false},
      {"127.0.0.2", false},      {"127.0.0.1:", false},
      {"127.0.0.1:x", false},    {"[::1]x", false},
      {"user@localhost", false}, {"", false},
  };
  for (const auto& [host, loopback] : cases) {
    EXPECT_EQ(is_loopback_host(host), loopback) << host;
  }
}

}  // namespace
}  // namespace quillbox::mcp
