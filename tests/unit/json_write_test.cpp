#include "json/json_write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace quillbox::json {
namespace {

// nlohmann's serializer with the one writer's settings: the bytes that every value, written
// through the serializer or around it, must come out as.
std::string serialized(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TEST(JsonWrite, WritesEveryKindAsTheSerializerDoes) {
  const nlohmann::json values[] = {
      nullptr,
      true,
      false,
      0,
      7,
      -1,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::max(),
      std::numeric_limits<std::uint64_t>::max(),
      -0.0,
      1.5,
      1e300,
      "",
      "request-7",
      "quote \" backslash \\ tab \t nul " + std::string(1, '\0') + " del \x7f",
      "Größe – 東京 – 😀",
      "invalid \xC3 and \xff",
      nlohmann::json::array({1, "two", nullptr}),
      {{"b", 1}, {"a", {{"c", "\xff"}}}},
  };
  for (const auto& value : values) {
    EXPECT_EQ(write_json(value), serialized(value)) << serialized(value);
  }
}

}  // namespace
}  // namespace quillbox::json
