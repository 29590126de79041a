#include "json/parse.h"
#include "json/typed_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quillbox::json {
namespace {

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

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

TEST(JsonReader, NestingStopsAt127Levels) {
  EXPECT_TRUE(parse(nested(127)).has_value());
  EXPECT_FALSE(parse(nested(128)).has_value());
  EXPECT_TRUE(parse("{\"a\":" + nested(126) + "}").has_value());
  EXPECT_FALSE(parse("{\"a\":" + nested(127) + "}").has_value());
}

TEST(JsonReader, RepeatedKeyKeepsLastValue) {
  const auto v = parse(R"({"a":1,"b":{"c":1,"c":[2]},"a":"x"})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->dump(), R"({"a":"x","b":{"c":[2]}})");
}

TEST(JsonReader, ClassifiesNumbers) {
  const auto max_u = std::to_string(std::numeric_limits<std::uint64_t>::max());
  const auto min_i = std::to_string(std::numeric_limits<std::int64_t>::min());

  auto v = parse(max_u);
  ASSERT_TRUE(v);
  EXPECT_EQ(as_u64(*v), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(as_i64(*v), std::nullopt);

  v = parse("18446744073709551616");
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->is_number_float());

  v = parse(min_i);
  ASSERT_TRUE(v);
  EXPECT_EQ(as_i64(*v), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(as_u64(*v), std::nullopt);

  v = parse("-9223372036854775809");
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->is_number_float());

  v = parse("-0");
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->is_number_float());
  EXPECT_TRUE(std::signbit(v->get<double>()));
  EXPECT_EQ(as_i64(*v), std::nullopt);

  v = parse("0");
  ASSERT_TRUE(v);
  EXPECT_EQ(as_u64(*v), 0u);

  v = parse("5.0");
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->is_number_float());
  EXPECT_EQ(as_u64(*v), std::nullopt);
  EXPECT_EQ(as_i64(*v), std::nullopt);

  v = parse("9223372036854775807");
  ASSERT_TRUE(v);
  EXPECT_EQ(as_i64(*v), std::numeric_limits<std::int64_t>::max());
  v = parse("9223372036854775808");
  ASSERT_TRUE(v);
  EXPECT_EQ(as_i64(*v), std::nullopt);
}

TEST(JsonRead, ReadsWithDefaults) {
  const auto v = parse(R"({"s":"x","n":5,"a":[1],"z":null})");
  ASSERT_TRUE(v);
  EXPECT_EQ(text_or(member(*v, "s"), "d"), "x");
  EXPECT_EQ(text_or(member(*v, "n"), "d"), "d");
  EXPECT_EQ(text_or(member(*v, "z"), "d"), "d");
  EXPECT_EQ(text_or(member(*v, "missing"), "d"), "d");
  EXPECT_EQ(text_or(member(member(*v, "s"), "s"), "d"), "d");
  EXPECT_NE(as_array(member(*v, "a")), nullptr);
  EXPECT_EQ(as_array(member(*v, "s")), nullptr);
}

}  // namespace
}  // namespace quillbox::json
