// Paths joined to a base address parsed once: wherever a join is taken, it is exactly the parse
// of the joined text; and it is taken for the gateway's usual bases and paths.

#include "http_client/address_base.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox::http_client {
namespace {

TEST(AddressBase, AJoinIsAlwaysTheParseOfTheJoinedText) {
  const std::string bases[] = {
      "http://127.0.0.1:8080",
      "http://127.0.0.1:8080/",
      "https://gw.example/base",
      "https://gw.example/base/",
      "http://gw/a/..",
      "HTTP://GW.Example:80",
      "hTTps://Gw:443/X",
      "http://gw:080",
      "http://gw:",
      "http://gw:0",
      "http://gw:99999",
      "http://gw:80x",
      "http://user:pa%20ss@gw:7878/x",
      "http://u:p@gw",
      "http://u@gw",
      "http://:p@gw",
      "http://a@b@c",
      "http://[::1]:7878",
      "http://[::1]",
      "http://[v1.x]",
      "http://gw/a b",
      "http://gw/\xC3\xA9",
      "http://gw.\xE4\xBE\x8B/",
      "http://gw%41",
      "http://GW%2e",
      "http://gw%25",
      "http://gw//",
      "http://gw/%zz",
      "http://gw/%",
      "http://gw\\x",
      "http://gw;x",
      "http://gw/x;y",
      "http://gw?x=1",
      "http://gw/?",
      "http://gw/#frag",
      "http://gw#",
      "http:/",
      "http:",
      "http://",
      "http:///x",
      "",
      "not a url",
      "ftp://gw",
      "file:///x",
      "//gw",
      "http://gw /",
      " http://gw",
      "http://gw\t",
  };
  const std::string paths[] = {
      "/api/v1/recall",
      "/health/ready",
      "/api/v1/capsules/a%2Fb%20c",
      "/api/v1/skills/x-y_z.~",
      "//x",
      "/",
      "/a/../b",
      "/./",
      "/x:y@z!$&'()*+,;=",
      "/%",
      "/%4",
      "/%41",
      "/%aF",
      "/%zz",
      "/a b",
      "/a?b",
      "/a#b",
      "/a[b]",
      "/a\"b",
      "/a\\b",
      "/\xC3\xA9",
      "x",
      ":8080/x",
      "@gw/x",
      "",
  };
  for (const auto& base_text : bases) {
    const AddressBase base(base_text);
    for (const auto& path : paths) {
      const auto joined = base.join(path);
      if (!joined) continue;
      const auto parsed = parse_address(base_text + path);
      ASSERT_TRUE(parsed) << base_text << " + " << path;
      EXPECT_EQ(*joined, *parsed) << base_text << " + " << path;
    }
  }
}

TEST(AddressBase, UsualBasesAndPathsJoinWithoutParsing) {
  const struct {
    const char* base;
    const char* path;
  } joins[] = {
      {"http://localhost:7878", "/api/v1/recall"},
      {"http://127.0.0.1:8080/", "/health/ready"},
      {"https://user:secret@gw.example/prefix", "/api/v1/capsules/a%2Fb"},
      {"http://[::1]:7878", "/api/v1/skills/name"},
  };
  for (const auto& j : joins) {
    EXPECT_TRUE(AddressBase(j.base).join(j.path)) << j.base << " + " << j.path;
  }
}

}  // namespace
}  // namespace quillbox::http_client
