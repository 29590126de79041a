#include "http_server/answer_framing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillbox {
namespace {

TEST(AnswerFraming, ChunkSizeLineIsLowerCaseHexadecimalWithoutLeadingZeros) {
  const std::vector<std::pair<std::size_t, std::string>> cases = {
      {0, "0\r\n"},
      {9, "9\r\n"},
      {10, "a\r\n"},
      {255, "ff\r\n"},
      {4096, "1000\r\n"},
      {0xabcdef, "abcdef\r\n"},
      {SIZE_MAX, "ffffffffffffffff\r\n"},
  };
  for (const auto& [size, line] : cases) {
    std::string bytes = "x";
    http_server::append_chunk_size(bytes, size);
    EXPECT_EQ(bytes, "x" + line) << size;
  }
}

}  // namespace
}  // namespace quillbox
