/*
 * Names argument values for error messages: numbers by their kind, floats in a shortest form that
 * reads back as the same double, and strings quoted with escapes. float_text splits the scientific
 * output of std::to_chars into sign, digits and exponent, then chooses plain or exponent notation.
 * quoted_text decodes UTF-8 one sequence at a time and escapes each code point through
 * append_character.
 */
#include "params/value_text.h"

#include "json/utf8.h"
#include "params/escaped_code_points.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace quillbox::params {
namespace {

struct Scientific {
  bool negative;
  std::string digits;  // the significant digits, without the full stop
  int exponent;        // of the first digit
};

// 32 bytes exceeds the longest shortest-form double, -2.2250738585072014e-308 at 24 characters.
// For example, 1234.5 becomes "1.2345e+03", which splits into digits "12345" and exponent 3.
Scientific shortest_scientific(double value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::scientific);
  std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  Scientific parts{text.front() == '-', {}, 0};
  if (parts.negative) text.remove_prefix(1);
  const auto e = text.find('e');
  parts.digits = text.substr(0, 1);
  // When e is 1 the text has a single digit, as in "5e+00", with no full stop or fraction to
  // append.
  if (e > 1) parts.digits.append(text.substr(2, e - 2));
  // Parsing starts after the sign character, so the magnitude is read first and then negated for a
  // '-'.
  std::from_chars(text.data() + e + 2, text.data() + text.size(), parts.exponent);
  if (text[e + 1] == '-') parts.exponent = -parts.exponent;
  return parts;
}

std::string plain_notation(const Scientific& parts) {
  const auto count = static_cast<int>(parts.digits.size());
  if (parts.exponent < 0) {
    // A digits value of "15" with exponent -3 gives "0." followed by two zeros and "15", which is
    // "0.0015".
    return "0." + std::string(static_cast<std::size_t>(-parts.exponent - 1), '0') + parts.digits;
  }
  const int whole = parts.exponent + 1;
  // A digits value of "15" with exponent 3 gives whole 4 and so "1500.0"; a digits value of "125"
  // with exponent 1 splits after 2 digits into "12.5".
  if (count <= whole) {
    return parts.digits + std::string(static_cast<std::size_t>(whole - count), '0') + ".0";
  }
  const auto split = static_cast<std::size_t>(whole);
  return parts.digits.substr(0, split) + "." + parts.digits.substr(split);
}

std::string exponent_notation(const Scientific& parts) {
  std::string text = parts.digits.substr(0, 1);
  if (parts.digits.size() > 1) text += "." + parts.digits.substr(1);
  // A digits value of "1" with exponent 16 gives "1e+16", with no fraction part.
  return fmt::format("{}e{}{}", text, parts.exponent < 0 ? '-' : '+', std::abs(parts.exponent));
}

constexpr char32_t replacement_character = 0xFFFD;

void append_character(std::string& out, char32_t code_point, std::string_view bytes) {
  switch (code_point) {
  case '"':
    out += "\\\"";
    return;
  case '\\':
    out += "\\\\";
    return;
  case '\t':
    out += "\\t";
    return;
  case '\n':
    out += "\\n";
    return;
  case '\r':
    out += "\\r";
    return;
  case '\0':
    out += "\\0";
    return;
  default:
    break;
  }
  if (is_escaped_code_point(code_point)) {
    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(code_point));
  } else {
    out += bytes;
  }
}

}  // namespace

std::string float_text(double value) {
  // Infinities and NaN have no digits to split, so fmt prints them directly, for example "inf" or
  // "-inf".
  if (!std::isfinite(value)) return fmt::format("{}", value);
  const auto parts = shortest_scientific(value);
  // 1e15 stays plain as "1000000000000000.0", while 1e16 switches to "1e+16".
  const bool plain = parts.exponent >= -5 && parts.exponent <= 15;
  const std::string magnitude = plain ? plain_notation(parts) : exponent_notation(parts);
  return parts.negative ? "-" + magnitude : magnitude;
}

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    // A byte that starts no valid sequence counts as one replacement character, which the
    // reader never lets through but a value built in code could hold.
    const auto sequence = utf8::decode(text);
    if (sequence.length == 0) {
      append_character(out, replacement_character, utf8::replacement_bytes);
      // Skipping only one byte lets the next byte be tried as the start of a fresh sequence.
      text.remove_prefix(1);
      continue;
    }
    append_character(out, sequence.code_point, text.substr(0, sequence.length));
    text.remove_prefix(sequence.length);
  }
  out += '"';
  return out;
}

std::string value_text(const json::Value& value) {
  using Type = json::Value::value_t;
  switch (value.type()) {
  case Type::boolean:
    return fmt::format("boolean `{}`", value.get<bool>());
  case Type::number_unsigned:
    return fmt::format("integer `{}`", value.get<std::uint64_t>());
  case Type::number_integer:
    return fmt::format("integer `{}`", value.get<std::int64_t>());
  case Type::number_float:
    return fmt::format("floating point `{}`", float_text(value.get<double>()));
  case Type::string:
    return "string " + quoted_text(value.get_ref<const std::string&>());
  case Type::array:
    return "sequence";
  case Type::object:
    return "map";
  case Type::binary:
    return "byte array";
  case Type::null:
  // A discarded value is named the same way as null.
  case Type::discarded:
    break;
  }
  return "null";
}

}  // namespace quillbox::params
