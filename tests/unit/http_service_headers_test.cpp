/*
 * Tests read_service_headers and the is_visible_text check it relies on. For each header only the
 * first field of that name counts, with the name matched in any case. An Accept, Content-Type or
 * session id value containing a byte other than tab or 0x20 to 0x7E counts as missing, even when a
 * later field is visible. Origin and Host keep their first value as it came, and also report how
 * many fields carried them.
 */
#include "mcp/http/headers.h"

#include <gtest/gtest.h>

#include <cstddef>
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
    // Fields are inserted in the listed order, which decides which one is "first".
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

// This is the reference rule: a tab, or any byte from 0x20 up to but not including 0x7F.
bool is_visible_byte(unsigned char byte) { return byte == '\t' || (byte >= 0x20 && byte < 0x7F); }

// Texts are checked a word at a time: every byte value, at every place of texts shorter than,
// as long as and longer than a few words, counts as it does alone.
TEST(HttpServiceHeaders, EveryByteAtEveryPlaceCountsAsItDoesAlone) {
  for (std::size_t size = 1; size <= 25; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        // Each case changes one byte of an all-'a' text, so a mismatch points to a single byte
        // value at a single position.
        std::string text(size, 'a');
        text[at] = static_cast<char>(byte);
        EXPECT_EQ(is_visible_text(text), is_visible_byte(static_cast<unsigned char>(byte)))
            << "size " << size << " at " << at << " byte " << byte;
      }
    }
  }
  EXPECT_TRUE(is_visible_text(""));
  // Long runs of allowed bytes, including tabs and both ends of the printable range, must stay
  // visible across several words.
  EXPECT_TRUE(is_visible_text(std::string(17, '\t')));
  EXPECT_TRUE(is_visible_text(" ~\t !~0123456789\t"));
}

// The session id header's name is compared a word at a time: a byte changed anywhere in it
// makes another name, unless it only changes a letter's case.
TEST(HttpServiceHeaders, SessionIdNameMatchesInAnyCaseAndOnlyThen) {
  const std::string name(session_id_header);
  for (std::size_t at = 0; at < name.size(); ++at) {
    for (int byte = 1; byte < 256; ++byte) {
      std::string changed = name;
      changed[at] = static_cast<char>(byte);
      const auto lower = [](char c) {
        // The folding covers ASCII A to Z only. A letter swapped for its other case still matches,
        // and any other change, including between non-letters 32 apart, gives a different name.
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      };
      const bool same = lower(changed[at]) == lower(name[at]);
      http_server::RequestFields fields;
      fields.insert(changed, "s");
      EXPECT_EQ(read_service_headers(fields).session_id.has_value(), same)
          << "at " << at << " byte " << byte;
    }
  }
}

}  // namespace
}  // namespace quillbox::mcp
