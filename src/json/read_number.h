#pragma once
// A JSON number literal read into its value under the reading rules: a non-negative integer
// that fits 64 bits is unsigned, a negative one that fits is signed, and everything else
// (fraction, exponent, -0, out of range) is the nearest double, read the same in any locale.
// A literal too large for a double is refused; one too small for it reads as zero.

#include "json/parse.h"

namespace quillbox::json {

// Reads the literal that starts at `at` (a '-' or a digit) into `out` and moves `at` past it;
// false when no number literal starts there.
bool read_number(const char*& at, const char* end, Value& out);

}  // namespace quillbox::json
