#pragma once
// Word-at-a-time scanning for the bytes that end a plain run of a JSON string: a quote, a
// backslash, a byte below 0x20, and, where the caller says so, every byte of a multi-byte UTF-8
// sequence. The reader stops at all of them, to check each sequence; a writer of text already
// known to be valid stops only at the bytes it escapes.

#include <bit>
#include <cstdint>
#include <cstring>

namespace quillbox::json {

enum class Multibyte { ends_run, is_plain };

// How many of the eight bytes at `at` lead the word before the first that ends a plain run.
// Each test flags such bytes exactly up to the first one; above it a borrow may flag others,
// which are not read. A byte of 0x80 or above never borrows, nor is it flagged but by the
// multi-byte test.
template <Multibyte multibyte> int plain_prefix(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t high = 0x8080808080808080;
  const auto below = [](std::uint64_t x, std::uint64_t limit) {
    return (x - ones * limit) & ~x & high;
  };
  std::uint64_t flags =
      below(word, 0x20) | below(word ^ (ones * '"'), 1) | below(word ^ (ones * '\\'), 1);
  if constexpr (multibyte == Multibyte::ends_run) flags |= word & high;
  if (flags == 0) return 8;
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(flags) / 8;
  return 0;
}

}  // namespace quillbox::json
