#pragma once
// The body of a JSON string literal read into its text: escapes resolved (a \u escape of a
// surrogate only as the first of a pair), bytes below 0x20 refused, and every other byte
// taken as it stands once it is well-formed UTF-8 (no overlong forms, no encoded surrogates,
// nothing above U+10FFFF).

#include <optional>
#include <string>
#include <string_view>

namespace quillbox::json {

// Reads from `at`, just past the opening quote, to the closing quote and moves `at` past that
// quote. The text lies in the input when the literal holds no escape, else in `unescaped`,
// which is overwritten; nullopt when the literal is not well-formed or does not end.
std::optional<std::string_view> read_string(const char*& at, const char* end,
                                            std::string& unescaped);

}  // namespace quillbox::json
