#include "mcp/http/origin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbox::mcp {
namespace {

TEST(HttpOrigin, OnlyLoopbackHostsPassWhateverTheSchemeAndPort) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://localhost", true},
      {"https://LocalHost:8443", true},
      {"vscode-webview://localhost", true},
      {"http://127.0.0.1", true},
      {"http://127.255.3.4:80", true},
      {"http://[::1]", true},
      {"http://[::1]:3000", true},
      {"http://[0:0:0:0:0:0:0:1]:3000", true},
      {"http://localhost/path", true},
      {"http://128.0.0.1", false},
      {"http://0.0.0.0", false},
      {"http://127.0.0", false},
      {"http://127.0.0.1.example.com", false},
      {"http://localhost.example.com", false},
      {"http://example.com@127.0.0.1", false},
      {"http://[::2]", false},
      {"http://[::ffff:127.0.0.1]", false},
      {"http://[::1", false},
      {"http://[::1]x", false},
      {"https://example.com", false},
      {"localhost", false},
      {"null", false},
      {"", false},
  };
  for (const auto& [origin, loopback] : cases) {
    EXPECT_EQ(is_loopback_origin(origin), loopback) << origin;
  }
}

}  // namespace
}  // namespace quillbox::mcp
