#include "tools/checks.h"

#include <fmt/format.h>

namespace quillbox::tools {
namespace {

constexpr std::string_view slug_pattern = "^[a-z0-9][a-z0-9-]{0,63}$";
constexpr std::size_t max_slug_bytes = 64;
constexpr std::uint32_t default_depth = 2;
constexpr std::uint32_t min_depth = 1;
constexpr std::uint32_t max_depth = 5;
constexpr std::uint32_t min_token_budget = 128;
constexpr std::uint32_t max_token_budget = 16384;
constexpr std::size_t max_capsule_id_bytes = 128;

bool is_slug_lead(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_slug_tail(char c) { return is_slug_lead(c) || c == '-'; }

// Every byte of a non-ASCII character is above 0x7F, so testing bytes rejects exactly the
// characters that the rule rejects.
bool is_slug(std::string_view value) {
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
  return fail(fmt::format("invalid {}: {} \u2014 must match {}", label, value, slug_pattern));
}

Result<std::uint32_t> resolve_depth(std::optional<std::uint32_t> depth) {
  const std::uint32_t value = depth.value_or(default_depth);
  if (value >= min_depth && value <= max_depth) return value;
  return fail(fmt::format("invalid depth: value must be between {} and {} inclusive, got {}",
                          min_depth, max_depth, value));
}

Result<std::uint32_t> validate_token_budget(std::uint32_t value) {
  if (value >= min_token_budget && value <= max_token_budget) {
    return value;
  }
  return fail(fmt::format("invalid token_budget: value must be between {} and {} inclusive, got {}",
                          min_token_budget, max_token_budget, value));
}

Result<void> validate_capsule_id(std::string_view id) {
  if (!id.empty() && id.size() <= max_capsule_id_bytes) return {};
  return fail("invalid capsule_id: must be 1 to 128 characters");
}

}  // namespace quillbox::tools
