#include "json/read_number.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace quillbox::json {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_digits(const char* at, const char* end) {
  while (at != end && is_digit(*at))
    ++at;
  return at;
}

// Whether a literal that a double cannot hold is too large rather than too small: its first
// significant digit stands at a power of ten of at least zero. The two ranges lie hundreds of
// powers apart, so the rough power is enough.
bool is_too_large(const char* literal, const char* end) {
  if (*literal == '-') ++literal;
  const char* integer_end = skip_digits(literal, end);
  const bool has_fraction = integer_end != end && *integer_end == '.';
  std::int64_t power = integer_end - literal - 1;
  if (*literal == '0' && has_fraction) {
    const char* digit = integer_end + 1;
    while (digit != end && *digit == '0')
      ++digit;
    power = integer_end - digit;
  }
  const char* exponent = has_fraction ? skip_digits(integer_end + 1, end) : integer_end;
  if (exponent == end) return power >= 0;
  ++exponent;
  const bool negative = *exponent == '-';
  if (*exponent == '-' || *exponent == '+') ++exponent;
  // Held below 10^12, far beyond any power that the digits of a literal in memory make up for.
  std::int64_t value = 0;
  for (; exponent != end && value < 1'000'000'000'000; ++exponent)
    value = value * 10 + (*exponent - '0');
  return (negative ? power - value : power + value) >= 0;
}

bool read_float(const char* literal, const char* end, Value& out) {
  double value = 0;
  const auto [stop, error] = std::from_chars(literal, end, value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    if (is_too_large(literal, end)) return false;
    value = *literal == '-' ? -0.0 : 0.0;
  } else if (error != std::errc() || stop != end) {
    return false;
  }
  out = value;
  return true;
}

}  // namespace

bool read_number(const char*& at, const char* end, Value& out) {
  const char* literal = at;
  const bool negative = *at == '-';
  if (negative) ++at;
  if (at == end || !is_digit(*at)) return false;
  // The magnitude of the integer part, while it fits 64 bits.
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t magnitude = 0;
  bool fits = true;
  if (*at == '0') {
    ++at;
  } else {
    for (; at != end && is_digit(*at); ++at) {
      const auto digit = static_cast<std::uint64_t>(*at - '0');
      fits = fits && (magnitude < max / 10 || (magnitude == max / 10 && digit <= max % 10));
      magnitude = magnitude * 10 + digit;
    }
  }
  bool is_integer = true;
  if (at != end && *at == '.') {
    ++at;
    if (at == end || !is_digit(*at)) return false;
    at = skip_digits(at, end);
    is_integer = false;
  }
  if (at != end && (*at == 'e' || *at == 'E')) {
    ++at;
    if (at != end && (*at == '+' || *at == '-')) ++at;
    if (at == end || !is_digit(*at)) return false;
    at = skip_digits(at, end);
    is_integer = false;
  }
  if (is_integer && fits) {
    constexpr auto signed_limit = std::uint64_t{1} << 63;
    if (!negative) {
      out = magnitude;
      return true;
    }
    if (magnitude == 0) {
      out = -0.0;
      return true;
    }
    if (magnitude <= signed_limit) {
      out = static_cast<std::int64_t>(0 - magnitude);
      return true;
    }
  }
  return read_float(literal, at, out);
}

}  // namespace quillbox::json
