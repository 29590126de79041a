// The router's rule for any mounted path: the path itself, with a trailing slash, and every
// path below it, in origin or absolute form; nothing that merely starts with the same letters.

#include "http_server/router.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox::http_server {
namespace {

TEST(HttpRouter, TakesThePathAndEveryPathBelowItWhateverItIs) {
  struct Case {
    std::string path;
    std::string target;
    bool under;
  };
  const Case cases[] = {
      {"/api", "/api", true},
      {"/api", "/api/", true},
      {"/api", "/api/x/y", true},
      {"/api", "/api?x=1", true},
      {"/api", "/api/?x=/y", true},
      {"/api", "http://host:1/api/x", true},
      {"/api", "/apix", false},
      {"/api", "/ap", false},
      {"/api", "/", false},
      {"/api", "/x/api", false},
      {"/api", "/mcp", false},
      {"/api", "http://host:1", false},
      {"/api", "http://host:1/apix", false},
      {"/a/b", "/a/b/c", true},
      {"/a/b", "/a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_under(c.target, c.path), c.under) << c.path << " " << c.target;
  }
}

}  // namespace
}  // namespace quillbox::http_server
