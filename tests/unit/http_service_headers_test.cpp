#include "mcp/http/headers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillbox::mcp {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(HttpServiceHeaders, FirstOfEachNameInAnyCaseAndInvisibleValuesCountAsMissing) {
  const std::vector<std::tuple<std::string, Headers, ServiceHeaders>> cases = {
      {"none", {}, {}},
      {"names in any case",
       {{"accept", "a"}, {"CONTENT-TYPE", "t"}, {"mcp-session-id", "s"}},
       {.accept = "a", .content_type = "t", .session_id = "s"}},
      {"the first of a name wins",
       {{"Mcp-Session-Id", "one"}, {"Accept", "a1"}, {"mcp-session-id", "two"}, {"Accept", "a2"}},
       {.accept = "a1", .session_id = "one"}},
      {"an invisible first value hides a later visible one",
       {{"Mcp-Session-Id", "\x80"}, {"Mcp-Session-Id", "two"}, {"Accept", "a\x01"}},
       {}},
      {"origins and hosts counted, the first kept as it came",
       {{"Origin", "http://localhost\x80"}, {"Host", "h1"}, {"origin", "o2"}, {"HOST", "h2"}},
       {.origin = "http://localhost\x80", .origins = 2, .host = "h1", .hosts = 2}},
      {"a longer name is another header", {{"Mcp-Session-Id-Extra", "x"}, {"Accepts", "y"}}, {}},
  };
  for (const auto& [name, given, expected] : cases) {
    http_server::RequestFields fields;
    for (const auto& [field, value] : given)
      fields.insert(field, value);
    const auto read = read_service_headers(fields);
    EXPECT_EQ(read.accept, expected.accept) << name;
    EXPECT_EQ(read.content_type, expected.content_type) << name;
    EXPECT_EQ(read.session_id, expected.session_id) << name;
    EXPECT_EQ(read.origin, expected.origin) << name;
    EXPECT_EQ(read.origins, expected.origins) << name;
    EXPECT_EQ(read.host, expected.host) << name;
    EXPECT_EQ(read.hosts, expected.hosts) << name;
  }
}

}  // namespace
}  // namespace quillbox::mcp
