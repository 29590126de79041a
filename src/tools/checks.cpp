/*
 * Argument checks that the tool handlers run. The numeric and length limits are taken through
 * range_of from the ranges declared on the parameter records. Each failure is a message that names
 * the argument and the rule it broke.
 */
#include "tools/checks.h"

#include "params/param_records.h"

#include <fmt/format.h>

namespace quillbox::tools {
namespace {

constexpr std::string_view slug_pattern = "^[a-z0-9][a-z0-9-]{0,63}$";
// One leading character plus up to 63 more, matching the pattern's {0,63}.
constexpr std::size_t max_slug_bytes = 64;
constexpr std::uint32_t default_depth = 2;
constexpr params::Range depth_range = params::range_of<params::GraphParams>("depth");
constexpr params::Range token_budget_range = params::range_of<params::RecallParams>("token_budget");
constexpr params::Range capsule_id_bytes = params::range_of<params::ForgetParams>("capsule_id");

bool is_slug_lead(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_slug_tail(char c) { return is_slug_lead(c) || c == '-'; }

// Every byte of a non-ASCII character is above 0x7F, so testing bytes rejects exactly the
// characters that the rule rejects.
bool is_slug(std::string_view value) {
  // Emptiness is tested first, so front() is never read on an empty value.
  if (value.empty() || value.size() > max_slug_bytes) return false;
  if (!is_slug_lead(value.front())) return false;
  for (const char c : value.substr(1)) {
    if (!is_slug_tail(c)) return false;
  }
  return true;
}

}  // namespace

Result<void> validate_slug(std::string_view value, std::string_view label) {
  if (is_slug(value)) return {};
  // For example "My-skill" fails at its first byte, 'M', and the message quotes the value together
  // with the pattern.
  return fail(fmt::format("invalid {}: {} \u2014 must match {}", label, value, slug_pattern));
}

Result<std::uint32_t> resolve_depth(std::optional<std::uint32_t> depth) {
  // An absent depth becomes 2 and is then checked against the range just like a given one.
  const std::uint32_t value = depth.value_or(default_depth);
  if (depth_range.contains(value)) return value;
  return fail(fmt::format("invalid depth: value must be between {} and {} inclusive, got {}",
                          depth_range.min, depth_range.max, value));
}

Result<std::uint32_t> validate_token_budget(std::uint32_t value) {
  if (token_budget_range.contains(value)) return value;
  return fail(fmt::format("invalid token_budget: value must be between {} and {} inclusive, got {}",
                          token_budget_range.min, token_budget_range.max, value));
}

Result<void> validate_capsule_id(std::string_view id) {
  // The size counts bytes, so a multi-byte character adds more than one to the length.
  if (capsule_id_bytes.contains(id.size())) return {};
  return fail(fmt::format("invalid capsule_id: must be {} to {} characters", capsule_id_bytes.min,
                          capsule_id_bytes.max));
}

}  // namespace quillbox::tools
