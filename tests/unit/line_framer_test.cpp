/*
 * Tests LineFramer, which cuts fed chunks into lines at each LF and drops one CR just before it. A
 * line longer than the byte limit is reported as too_long instead of its text, and while such a
 * line is skipped the framer holds no more than the limit plus one byte. frame feeds each chunk,
 * drains every complete line with next_line, then calls finish for an unterminated tail.
 */
#include "mcp/stdio/line_framer.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillbox::mcp {
namespace {

// Each line as its text, or "<too long>" for one that was dropped.
std::vector<std::string> frame(const std::vector<std::string>& chunks,
                               std::size_t max_line = max_line_bytes) {
  LineFramer framer(max_line);
  std::vector<std::string> lines;
  const auto keep = [&](const FramedLine& line) {
    // A line over the limit carries no usable text, so the marker stands in its place in the
    // result.
    lines.push_back(line.too_long ? "<too long>" : line.text);
  };
  for (const auto& chunk : chunks) {
    framer.feed(chunk);
    while (auto line = framer.next_line())
      keep(*line);
  }
  // Only an unterminated tail is returned here; a text ending in LF leaves nothing.
  if (auto last = framer.finish()) keep(*last);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LineFramer, SplitsAtLineFeedsAndDropsOneCarriageReturn) {
  EXPECT_EQ(frame({"a\nb\r\nc"}), (Lines{"a", "b", "c"}));
  // Only the CR next to the LF is removed; an earlier one stays in the text.
  EXPECT_EQ(frame({"a\r\r\n"}), (Lines{"a\r"}));
  EXPECT_EQ(frame({"\n\n"}), (Lines{"", ""}));
  // A lone CR after the last LF yields no further line.
  EXPECT_EQ(frame({"a\n\r"}), (Lines{"a"}));
  EXPECT_EQ(frame({"a\n"}), (Lines{"a"}));
  EXPECT_EQ(frame({""}), (Lines{}));
  // The CR ends one chunk and its LF begins the next, yet the CR is still dropped.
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

TEST(LineFramer, LineOverTheLimitIsDroppedWholeAndTheNextLineStands) {
  struct Case {
    std::vector<std::string> chunks;
    Lines lines;
  };
  // Limit 4: "abcd" is exactly the limit and passes while "abcde" fails; a CR before LF does not
  // count toward the limit, and a long unterminated tail is still reported as too long at finish.
  const std::vector<Case> cases = {
      {{"abcd\n", "abcde\n", "ok\n"}, {"abcd", "<too long>", "ok"}},
      {{"abcd\r\n"}, {"abcd"}},
      {{"ab", "cdef", "gh", "ij\nok"}, {"<too long>", "ok"}},
      {{"abcdefghij", "klm\r\n", "\n"}, {"<too long>", ""}},
      {{"a\nabcdefgh"}, {"a", "<too long>"}},
      {{"abcdefgh", "ij"}, {"<too long>"}},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(frame(each.chunks, 4), each.lines) << each.chunks.front();
  }
}

TEST(LineFramer, HoldsNoMoreThanTheLimitWhileDroppingALongLine) {
  LineFramer framer(1000);
  const std::string chunk(300, 'x');
  for (int i = 0; i < 100; ++i) {
    framer.feed(chunk);
    EXPECT_FALSE(framer.next_line());
    // 30,000 bytes are fed without a line feed, yet the framer never holds more than the limit
    // plus one byte.
    EXPECT_LE(framer.held(), 1001u);
  }
  framer.feed("\nnext\n");
  EXPECT_TRUE(framer.next_line()->too_long);
  EXPECT_EQ(framer.next_line()->text, "next");
}

}  // namespace
}  // namespace quillbox::mcp
