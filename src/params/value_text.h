#pragma once
// How a received argument value is named in a conversion error: "integer `5`",
// "floating point `1e+16`", "string \"a\\tb\"", "sequence", "map" and so on.

#include "json/parse.h"

#include <string>
#include <string_view>

namespace quillbox::params {

std::string value_text(const json::Value& value);

// The shortest digits that read back as the same double, in plain notation for decimal
// exponents from -5 to 15 (a whole number ends in ".0") and in exponent form otherwise.
std::string float_text(double value);

// The whole string between double quotes, with quotes, backslashes, control characters,
// invisible characters and combining marks escaped.
std::string quoted_text(std::string_view text);

}  // namespace quillbox::params
