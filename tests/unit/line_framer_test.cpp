#include "mcp/stdio/line_framer.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillbox::mcp {
namespace {

std::vector<std::string> frame(const std::vector<std::string>& chunks) {
  LineFramer framer;
  std::vector<std::string> lines;
  for (const auto& chunk : chunks) {
    framer.feed(chunk);
    while (auto line = framer.next_line())
      lines.push_back(*line);
  }
  if (auto last = framer.finish()) lines.push_back(*last);
  return lines;
}

TEST(LineFramer, SplitsAtLineFeedsAndDropsOneCarriageReturn) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(frame({"a\nb\r\nc"}), (Lines{"a", "b", "c"}));
  EXPECT_EQ(frame({"a\r\r\n"}), (Lines{"a\r"}));
  EXPECT_EQ(frame({"\n\n"}), (Lines{"", ""}));
  EXPECT_EQ(frame({"a\n\r"}), (Lines{"a"}));
  EXPECT_EQ(frame({"a\n"}), (Lines{"a"}));
  EXPECT_EQ(frame({""}), (Lines{}));
  EXPECT_EQ(frame({"ab", "c\r", "\nd", "e\n"}), (Lines{"abc", "de"}));
}

TEST(LineFramer, TakesLinesLongerThanAnyBuffer) {
  const std::string big(5 * 1024 * 1024, 'x');
  std::vector<std::string> chunks;
  for (std::size_t i = 0; i < big.size(); i += 8192)
    chunks.push_back(big.substr(i, 8192));
  chunks.push_back("\nshort\n");
  const auto lines = frame(chunks);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], big);
  EXPECT_EQ(lines[1], "short");
}

}  // namespace
}  // namespace quillbox::mcp
