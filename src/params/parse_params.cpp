/*
 * Implements the per-member conversions that parse_params dispatches to, and builds the error
 * texts the client reads, in the form "invalid type: <value>, expected <kind>" with the value
 * named by value_text. Each converter takes its value by rvalue reference and moves strings out
 * rather than copying them. A null leaves an optional member untouched.
 */
#include "params/parse_params.h"

#include "params/value_text.h"

#include <fmt/format.h>

#include <limits>

namespace quillbox::params::detail {
namespace {

constexpr std::string_view expected_text = "a string";
constexpr std::string_view expected_u32 = "u32";
constexpr std::string_view expected_bool = "a boolean";
constexpr std::string_view expected_sequence = "a sequence";
constexpr std::string_view expected_map = "a map";

std::string invalid_type(const json::Value& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", value_text(value), expected);
}

std::string invalid_value(const json::Value& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", value_text(value), expected);
}

Result<void> take_text(json::Value&& value, std::string& out) {
  if (!value.is_string()) return fail(invalid_type(value, expected_text));
  // Moving out leaves the argument's own string empty; what remains of the arguments is disposed
  // of by the caller.
  out = std::move(value.get_ref<std::string&>());
  return {};
}

}  // namespace

Result<void> convert(json::Value&& value, std::string& out) {
  return take_text(std::move(value), out);
}

Result<void> convert(json::Value&& value, std::optional<std::string>& out) {
  if (value.is_null()) return {};
  // Emplacing first means a failed conversion leaves an empty string in the optional, which does
  // no harm because the failure aborts the whole record.
  return take_text(std::move(value), out.emplace());
}

Result<void> convert(json::Value&& value, std::optional<std::uint32_t>& out) {
  if (value.is_null()) return {};
  // Covers both integer classes; a floating-point number is refused even when whole.
  if (!value.is_number_integer()) return fail(invalid_type(value, expected_u32));
  constexpr auto max = std::numeric_limits<std::uint32_t>::max();
  // Positive integers arrive as unsigned, so the signed branch mainly sees negatives: -1 gives
  // "invalid value: integer `-1`, expected u32", and 4294967296 fails the unsigned check.
  const bool in_range = value.is_number_unsigned()
                            ? value.get<std::uint64_t>() <= max
                            : value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= max;
  if (!in_range) return fail(invalid_value(value, expected_u32));
  out = value.get<std::uint32_t>();
  return {};
}

Result<void> convert(json::Value&& value, std::optional<bool>& out) {
  if (value.is_null()) return {};
  if (!value.is_boolean()) return fail(invalid_type(value, expected_bool));
  out = value.get<bool>();
  return {};
}

Result<void> convert(json::Value&& value, std::optional<std::vector<std::string>>& out) {
  if (value.is_null()) return {};
  if (!value.is_array()) return fail(invalid_type(value, expected_sequence));
  auto& elements = value.get_ref<json::Value::array_t&>();
  // The texts go into a local vector, so a list whose first non-string element is at index 2 fails
  // there and leaves out unchanged.
  std::vector<std::string> texts(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (auto taken = take_text(std::move(elements[i]), texts[i]); !taken) return taken;
  }
  out = std::move(texts);
  return {};
}

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }

std::string not_an_object(const json::Value& arguments) {
  return invalid_type(arguments, expected_map);
}

}  // namespace quillbox::params::detail
