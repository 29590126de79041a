#include "params/value_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillbox {
namespace {

TEST(ValueText, FloatsTakeTheShortestDigitsPlainOrWithExponent) {
  struct Case {
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {5.0, "5.0"},
      {1000.0, "1000.0"},
      {0.5, "0.5"},
      {-123.456, "-123.456"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.000123, "0.000123"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {1e-7, "1e-7"},
      {2.5e-6, "2.5e-6"},
      {-2.5e-6, "-2.5e-6"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.0, "1234567890123456.0"},
      {1e16, "1e+16"},
      {1.5e20, "1.5e+20"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(params::float_text(c.value), c.text) << c.text;
  }
}

TEST(ValueText, StringsAreQuotedWholeWithEscapes) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"it's", R"("it's")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {std::string("\t\n\r\0", 4), R"("\t\n\r\0")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      // Combining marks, format characters and separators do not print on their own.
      {"e\u0301", R"("e\u{301}")"},
      {"a\u200Db\uFEFF", R"("a\u{200d}b\u{feff}")"},
      {"\u2028", R"("\u{2028}")"},
      {"\u0085", R"("\u{85}")"},
      // Printable characters beyond ASCII stay as they are.
      {"\u00E9\u20AC\U0001F600\u2013", "\"\u00E9\u20AC\U0001F600\u2013\""},
      // A byte that starts no valid sequence stands for one replacement character.
      {"a\xFFz\xC3", "\"a\uFFFDz\uFFFD\""},
      {"\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(params::quoted_text(c.text), c.quoted) << c.quoted;
  }
  const std::string long_text(5000, 'x');
  EXPECT_EQ(params::quoted_text(long_text), "\"" + long_text + "\"");
}

TEST(ValueText, NamesEveryKindOfValue) {
  struct Case {
    json::Value value;
    std::string_view text;
  };
  const Case cases[] = {
      {nullptr, "null"},
      {false, "boolean `false`"},
      {json::Value(std::uint64_t{18446744073709551615u}), "integer `18446744073709551615`"},
      {json::Value(std::int64_t{-9223372036854775807 - 1}), "integer `-9223372036854775808`"},
      {2.5, "floating point `2.5`"},
      {"a\"b", R"(string "a\"b")"},
      {json::Value::array(), "sequence"},
      {json::Value::object(), "map"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(params::value_text(c.value), c.text) << c.text;
  }
}

}  // namespace
}  // namespace quillbox
