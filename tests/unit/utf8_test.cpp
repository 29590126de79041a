/*
 * Checks both UTF-8 helpers against byte tables. utf8::lossy keeps well-formed text, NUL included,
 * and puts one replacement character in place of each maximal invalid subpart. utf8::is_valid
 * accepts only well-formed sequences up to U+10FFFF.
 */
#include "json/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox {
namespace {

TEST(Utf8, LossyReplacesEachMaximalInvalidSubpartOnce) {
  // The UTF-8 encoding of U+FFFD, the replacement character.
  const std::string fffd = "\xEF\xBF\xBD";
  // The count of replacements follows the subparts. E2 82 is a valid start of a three-byte
  // sequence cut short, so it gives one replacement. ED A0 80 gives three, because A0 may not
  // follow ED. Each byte then stands alone as its own subpart.
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"plain {\"a\":1}\n", "plain {\"a\":1}\n"},
      {"\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
       "\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"caf\xE9", "caf" + fffd},         // Latin-1 is not converted
      {"\x80x\xBF", fffd + "x" + fffd},  // lone continuation bytes
      {"\xC0\x80", fffd + fffd},         // never a lead byte
      {"\xE2\x82", fffd},                // truncated at the end
      {"\xE2\x82x", fffd + "x"},         // truncated before another byte
      {"\xF0\x9F\x98"
       "A",
       fffd + "A"},
      {"\xED\xA0\x80", fffd + fffd + fffd},             // a surrogate
      {"\xE0\x80\x80", fffd + fffd + fffd},             // overlong
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xF5\xFF", fffd + fffd},
      {"ok\xE2\x80", "ok" + fffd},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8::lossy(c.bytes), c.text) << c.bytes;
}

TEST(Utf8, ValidityRefusesMalformedSequences) {
  struct Case {
    std::string text;
    bool valid;
  };
  // C0 AF and E0 80 AF are overlong forms, and ED A0 80 encodes a surrogate. F4 90 80 80 lies
  // above U+10FFFF, and the last two rows end mid-sequence.
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9\xE2\x80\x93\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\x80", false},
      {"\xC0\xAF", false},
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xE2\x80", false},
      {"\xC3", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8::is_valid(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace quillbox
