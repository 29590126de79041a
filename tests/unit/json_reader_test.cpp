/*
 * Tests json::parse and the typed readers from json/typed_read.h. Fixed cases pin the rules
 * directly: only plain whitespace around exactly one value, a nesting limit of 127 levels, last
 * value kept for a repeated key, and how numbers split between unsigned, signed and float. The
 * other tests hand texts to test::readers_agree, which compares this reader with nlohmann's: edge
 * texts written out, then numbers, strings and mutated messages generated from seeded Choices, so
 * any failing text comes back on every run.
 */
#include "json/parse.h"
#include "json/typed_read.h"
#include "support/reference_json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace quillbox::json {
namespace {

using namespace std::string_literals;

// Choices from a fixed seed, so that a failing text comes back on every run.
class Choices {
 public:
  // The same seed always gives the same sequence of choices, hence the same generated texts.
  explicit Choices(unsigned seed) : random_(seed) {}
  std::size_t below(std::size_t n) {
    // Returns a value from 0 to n - 1 inclusive; n must be at least 1, since n - 1 would wrap for
    // zero.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

 private:
  std::mt19937_64 random_;
};

// For depth 2 this gives "[[]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Only space, tab, CR and LF may surround the value; a form feed, a leading byte-order mark, an
// embedded NUL, a second value or whitespace alone all fail, as does a string holding an invalid
// UTF-8 byte.
TEST(JsonReader, AcceptsOnlyOneValueWithPlainWhitespace) {
  struct Case {
    std::string text;
    bool is_json;
  };
  const Case cases[] = {
      {" \t\r\n{}\n\r\t ", true},
      {"\f{}", false},
      {"{}\f", false},
      {"{} x", false},
      {"{}{}", false},
      {"", false},
      {"   ", false},
      {"[1,]", false},
      {"\"\xff\"", false},
      {"\xEF\xBB\xBF{}", false},
      {std::string("{}\0{}", 5), false},
      {std::string("{}\n\0", 4), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.text).has_value(), c.is_json) << c.text;
  }
}

// An object counts as a level too: an object around 126 arrays is 127 levels and passes, while
// around 127 arrays it fails.
TEST(JsonReader, NestingStopsAt127Levels) {
  EXPECT_TRUE(parse(nested(127)).has_value());
  EXPECT_FALSE(parse(nested(128)).has_value());
  EXPECT_TRUE(parse("{\"a\":" + nested(126) + "}").has_value());
  EXPECT_FALSE(parse("{\"a\":" + nested(127) + "}").has_value());
}

TEST(JsonReader, RepeatedKeyKeepsLastValue) {
  // Both "a" and the inner "c" repeat with values of different types; only the last of each is
  // kept.
  const auto v = parse(R"({"a":1,"b":{"c":1,"c":[2]},"a":"x"})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->dump(), R"({"a":"x","b":{"c":[2]}})");
}

TEST(JsonReader, ClassifiesNumbers) {
  // Built from the limits themselves, so the texts are exactly the largest unsigned and the
  // smallest signed 64-bit values.
  const auto max_u = std::to_string(std::numeric_limits<std::uint64_t>::max());
  const auto min_i = std::to_string(std::numeric_limits<std::int64_t>::min());

  auto v = parse(max_u);
  ASSERT_TRUE(v);
  EXPECT_EQ(as_u64(*v), std::numeric_limits<std::uint64_t>::max());
  // The largest unsigned value does not fit a signed integer, so as_i64 refuses it rather than
  // wrapping.
  EXPECT_EQ(as_i64(*v), std::nullopt);

  // One past the largest unsigned value no longer fits any integer and is read as a float.
  v = parse("18446744073709551616");
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->is_number_float());

  v = parse(min_i);
  ASSERT_TRUE(v);
  EXPECT_EQ(as_i64(*v), std::numeric_limits<std::int64_t>::min());
  // A negative value has no unsigned reading.
  EXPECT_EQ(as_u64(*v), std::nullopt);

  v = parse("-9223372036854775809");
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->is_number_float());

  // "-0" becomes a float so its sign survives, and is therefore no integer at all.
  v = parse("-0");
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->is_number_float());
  EXPECT_TRUE(std::signbit(v->get<double>()));
  EXPECT_EQ(as_i64(*v), std::nullopt);

  v = parse("0");
  ASSERT_TRUE(v);
  EXPECT_EQ(as_u64(*v), 0u);

  // A whole number written with a fraction stays a float, and neither typed read accepts it.
  v = parse("5.0");
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->is_number_float());
  EXPECT_EQ(as_u64(*v), std::nullopt);
  EXPECT_EQ(as_i64(*v), std::nullopt);

  v = parse("9223372036854775807");
  ASSERT_TRUE(v);
  EXPECT_EQ(as_i64(*v), std::numeric_limits<std::int64_t>::max());
  // One past the largest signed value is refused by as_i64.
  v = parse("9223372036854775808");
  ASSERT_TRUE(v);
  EXPECT_EQ(as_i64(*v), std::nullopt);
}

// Texts at the edges of each rule, where a reader of its own most easily parts from nlohmann's.
TEST(JsonReader, AgreesWithNlohmannAtTheEdges) {
  const std::string zeros(400, '0');
  // The zeros string, 400 characters long, builds numbers with hundreds of digits in the integer,
  // fraction or exponent.
  const std::vector<std::string> texts = {
      // numbers
      "0", "-0", "-0.0", "0.0", "0e0", "-0e-5", "1e5", "1E+5", "1e-5", "-12.5e3", "4.9e-324",
      "1e-400", "-1e-400", "2.4703282292062327e-324", "2.4703282292062328e-324", "1e309", "-1e309",
      "1.7976931348623157e308", "1.7976931348623159e308", "18446744073709551615",
      "18446744073709551616", "99999999999999999999", "-9223372036854775808",
      "-9223372036854775809", "-18446744073709551616", "123456789012345678901234567890",
      "1" + zeros, "1" + zeros + "e-500", "0." + zeros + "1e400", "0." + zeros + "1e-10",
      "1" + zeros + "." + zeros + "e-330", "1e99999999999999999999", "1e-99999999999999999999",
      "0e99999999999", "00", "01", "-01", "-", "--1", "-a", "1.", "1.e5", ".5", "1e", "1e+", "+1",
      "0x10", "- 1", "1.5e", "Infinity", "-Infinity", "NaN", "[1,-0,0.5,-0.0]",
      // strings
      R"("\u0000")", R"("\uD83D\uDE00")", R"("\ud83d\ude00")", R"("\uD83D")", R"("\uDE00")",
      R"("\uDE00\uD83D")", R"("\uD83D\u0041")", R"("\uD83Dx")", R"("\uD83D\")", R"("\uD83D\u")",
      R"("\uDBFF\uDFFF")", R"("\u12")", R"("\u12G4")", R"("\uabcd\uABCD")", R"("\x")", R"("\'")",
      R"("\/\b\f\n\r\t\"\\")", R"("\u00e9\u0800\uFFFF")", "\"\t\"", "\"\x1f\"", "\"\x7f\"",
      "\"\xC0\x80\"", "\"\xC1\xBF\"", "\"\xC2\x80\"", "\"\xDF\xBF\"", "\"\xE0\x9F\xBF\"",
      "\"\xE0\xA0\x80\"", "\"\xED\xA0\x80\"", "\"\xED\x9F\xBF\"", "\"\xEF\xBF\xBF\"",
      "\"\xF0\x8F\xBF\xBF\"", "\"\xF0\x90\x80\x80\"", "\"\xF4\x8F\xBF\xBF\"",
      "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"", "\"\xE2\x82\"", "\"\xE2\x82\xAC\"",
      "\"\x80\"", "\"\xFF\"", "\"abc", "\"", "\"abc\\", std::string(100, 'a') + "\\n\"",
      "\"" + std::string(100, 'a') + "\\n\"", "\"" + std::string(100, 'a') + "\xC3\xA9\"",
      // structure and words
      "{}", "[]", "[ ]", "{ }", R"({"a" : 1 })", R"({"a":1,})", "{,}", "[,1]", "[1,,2]", R"({"a"})",
      R"({"a":})", "{1:2}", "[1 2]", R"({"a":1 "b":2})", R"({"a";1})", "tru", "truex", "nul",
      "nulll", "[true,false,null]", R"({"":0})", R"({"a":1,"a":{"b":2},"a":[3]})",
      R"({"b":[1,{"c":null}],"a":{"b":"x"},"b":true})", "[[[]]]", "[[[]]", "[]]", "{\"a\":[}",
      "[1,[2,[3,[4,[5,6,7,8,9]]]]]",
      // around the value
      "\v1", "1\v", " 1 ", "\n\r\t1\n\r\t", "1 2", std::string("1\0", 2), std::string("\0", 1),
      "\xEF\xBB\xBF"
      "1",
      "\xEF\xBB"
      "1",
      "\"a\"\"b\""};
  for (const auto& text : texts) {
    EXPECT_TRUE(test::readers_agree(text)) << ::testing::PrintToString(text);
  }
  // A quote, backslash, control or multi-byte byte at every place of a word-sized run.
  for (std::size_t length = 0; length < 20; ++length) {
    // Each literal is copied into a std::string, so the two-byte and escape specials insert as
    // whole runs.
    for (const std::string special : {"\"", "\\n", "\x01", "\xC3\xA9", "\xC3", "\\u00e9"}) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::string body(length, 'x');
        body.insert(at, special);
        const std::string text = "\"" + body + "\"";
        EXPECT_TRUE(test::readers_agree(text)) << ::testing::PrintToString(text);
      }
    }
  }
}

TEST(JsonReader, AgreesWithNlohmannOnGeneratedNumbers) {
  Choices choose(7);
  const auto digits = [&](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
      text += static_cast<char>('0' + choose.below(10));
    return text;
  };
  // Mostly literals of the grammar, of every size class; now and then a part left empty.
  for (int i = 0; i < 50'000; ++i) {
    std::string text;
    if (choose.below(2)) text += '-';
    // One time in four the integer part is "0"; otherwise a nonzero lead digit with up to 20 more
    // digits, or now and then up to 39, reaching past 64-bit range.
    text += choose.below(4) == 0
                ? "0"
                : std::to_string(1 + choose.below(9)) +
                      digits(choose.below(4) == 0 ? choose.below(40) : choose.below(21));
    if (choose.below(3) == 0)
      text += "." + digits(choose.below(6) == 0 ? choose.below(30) : 1 + choose.below(18));
    if (choose.below(3) == 0) {
      text += choose.below(2) ? "e" : "E";
      if (choose.below(2)) text += choose.below(2) ? "+" : "-";
      text += digits(choose.below(8) == 0 ? choose.below(25) : 1 + choose.below(3));
    }
    // ASSERT ends the test at the first disagreement, so one text is reported instead of
    // thousands.
    ASSERT_TRUE(test::readers_agree(text)) << text;
  }
}

TEST(JsonReader, AgreesWithNlohmannOnGeneratedStrings) {
  Choices choose(11);
  // The bytes where UTF-8 ranges and escapes begin and end, and the hex digits of surrogates.
  const std::string bytes = "\x00\x01\x1f\x20\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xed"
                            "\xef\xf0\xf4\xf5\xff\"\\u/bnzdDcC8AaF0\xe9\xa9"s;
  const std::vector<std::string> pieces = {
      "\\u",     "\\uD83D",      "\\uDE00",          "\\uDBFF",
      "\\uDC00", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "plain text"};
  for (int i = 0; i < 50'000; ++i) {
    std::string text = "\"";
    // From 0 to 11 parts; each is one time in four a whole piece, otherwise one byte from the
    // table.
    const std::size_t parts = choose.below(12);
    for (std::size_t p = 0; p < parts; ++p) {
      if (choose.below(4) == 0) {
        text += pieces[choose.below(pieces.size())];
      } else {
        text += bytes[choose.below(bytes.size())];
      }
    }
    // One text in eight is left without its closing quote, so unterminated strings are covered
    // too.
    if (choose.below(8) != 0) text += '"';
    ASSERT_TRUE(test::readers_agree(text)) << ::testing::PrintToString(text);
  }
}

// Realistic messages with bytes changed, inserted, dropped or repeated.
TEST(JsonReader, AgreesWithNlohmannOnMutatedMessages) {
  const std::vector<std::string> seeds = {
      R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"quillbox_recall","arguments":{"query":"how do we deploy","top_k":5,"token_budget":2048}}})",
      R"({"brief":"Deploys go through the release pipeline; tag, then promote.","hits":3})",
      R"([{"id":-12,"score":0.875,"tags":["a","b\u00e9\uD83D\uDE00"],"ok":true,"none":null}, 1e-3, -0, 18446744073709551615])",
      "{\"text\":\"caf\xC3\xA9 \xE2\x82\xAC\\n\\t\\\"q\\\"\", \"n\" : [ 1 , 2.5E+10 , "
      "-9223372036854775808 ] }",
  };
  // The s suffix keeps the embedded NUL as one of the bytes to choose from.
  const std::string alphabet =
      "{}[]:,\" \\-+.eE0123456789tfnulrsa\x00\x1f\x7f\x80\xc3\xe2\xed\xf4\xff"s;
  Choices choose(3);
  // Seed 3, 100,000 rounds, each applying 1 to 3 changes to one of the four seed messages.
  for (int i = 0; i < 100'000; ++i) {
    std::string text = seeds[choose.below(seeds.size())];
    for (std::size_t changes = 1 + choose.below(3); changes > 0; --changes) {
      // The position ranges over the whole text plus its end; the + 1 also keeps below's argument
      // nonzero when erasures have emptied the text.
      const std::size_t at = choose.below(text.size() + 1);
      switch (choose.below(4)) {
      case 0:
        // An overwrite at the end position has nothing to replace and is skipped.
        if (at < text.size()) text[at] = alphabet[choose.below(alphabet.size())];
        break;
      case 1:
        text.insert(at, 1, alphabet[choose.below(alphabet.size())]);
        break;
      case 2:
        // Removes up to 3 bytes; erase stops at the end of the text if fewer remain.
        text.erase(at, choose.below(4));
        break;
      default:
        // Repeats a run of up to 11 bytes in place; substr shortens the run at the end of the
        // text.
        text.insert(at, text.substr(at, choose.below(12)));
      }
    }
    ASSERT_TRUE(test::readers_agree(text)) << ::testing::PrintToString(text);
  }
}

TEST(JsonRead, ReadsWithDefaults) {
  const auto v = parse(R"({"s":"x","n":5,"a":[1],"z":null})");
  ASSERT_TRUE(v);
  // text_or gives the text only for a string member; a number, a null, a missing key or a member
  // looked up on a string all fall back to the default.
  EXPECT_EQ(text_or(member(*v, "s"), "d"), "x");
  EXPECT_EQ(text_or(member(*v, "n"), "d"), "d");
  EXPECT_EQ(text_or(member(*v, "z"), "d"), "d");
  EXPECT_EQ(text_or(member(*v, "missing"), "d"), "d");
  EXPECT_EQ(text_or(member(member(*v, "s"), "s"), "d"), "d");
  // as_array gives a pointer only when the member is an array, and null for anything else.
  EXPECT_NE(as_array(member(*v, "a")), nullptr);
  EXPECT_EQ(as_array(member(*v, "s")), nullptr);
}

}  // namespace
}  // namespace quillbox::json
