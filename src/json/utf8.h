#pragma once
// UTF-8 as the program reads it: one decoder of well-formed sequences (no overlong forms, no
// surrogates, nothing above U+10FFFF), and the checks and conversions built on it.

#include <string>
#include <string_view>

namespace quillbox::utf8 {

// The sequence at the front of a text: a well-formed one gives its code point and length; an
// ill-formed one gives `length` 0 and, in `invalid_length`, the length of its maximal subpart
// (the bytes one U+FFFD stands for).
struct Sequence {
  char32_t code_point = 0;
  std::size_t length = 0;
  std::size_t invalid_length = 0;
};

// `text` must not be empty.
Sequence decode(std::string_view text);

bool is_valid(std::string_view text);

// The text with each maximal ill-formed subpart replaced by U+FFFD.
std::string lossy(std::string_view bytes);

inline constexpr std::string_view replacement_bytes = "\xEF\xBF\xBD";

}  // namespace quillbox::utf8
