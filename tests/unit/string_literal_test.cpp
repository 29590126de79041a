#include "json/string_literal.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quillbox::json {
namespace {

// The literal as nlohmann's serializer writes the text as a string value, with the one writer's
// settings: the bytes to match. Not the one writer itself, which writes valid text through
// StringLiteral.
std::string written_by_value(std::string_view text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string literal_of(std::string_view text) {
  const StringLiteral literal(text);
  std::string out = "[";
  literal.append_to(out);
  EXPECT_EQ(out.size(), literal.size() + 1) << text;
  return out.substr(1);
}

TEST(StringLiteral, WritesTheSameBytesAsTheWriterOfAStringValue) {
  std::vector<std::string> texts = {
      "",
      "plain",
      "a \"quoted\" back\\slash / slash",
      "tab\tline\nfeed\rreturn\bbell\fform",
      std::string("nul\0in", 6),
      "\x01\x1f\x7f",
      "Größe – 東京 – 😀",
      "\xEF\xBF\xBD",
      "\xff",
      "bad \xC3 lead",
      "cut at the end \xE6\x9D",
      "overlong \xC0\xAF and \xE0\x80\xAF",
      "surrogate \xED\xA0\x80",
      "too high \xF4\x90\x80\x80",
      "mixed \xF0\x9F\x98\x80\xF0\x9F\x98 \x80\x22",
      "runs of eight and more: 1234567\"1234567\\12345678Größe東京\n\x01😀 and a tail",
  };
  for (int byte = 0; byte < 256; ++byte)
    texts.push_back(std::string(1, static_cast<char>(byte)) + "x");
  for (const auto& text : texts) {
    EXPECT_EQ(literal_of(text), written_by_value(text)) << text;
  }
}

// Texts drawn from bytes that take every path: plain, escaped, lead and continuation bytes, and
// bytes that start no sequence; long enough for some to be passed over a word at a time.
TEST(StringLiteral, MatchesTheWriterOnRandomBytes) {
  const std::string alphabet =
      "a\"\\\n\x01\x7f\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80\xED\xA0\xC0\xFF";
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 40);
  for (int i = 0; i < 20'000; ++i) {
    std::string text;
    for (auto n = length(random); n > 0; --n)
      text += alphabet[pick(random)];
    ASSERT_EQ(literal_of(text), written_by_value(text)) << text;
  }
}

}  // namespace
}  // namespace quillbox::json
