#include "json/typed_read.h"

#include <limits>

namespace quillbox::json {

namespace {

// Objects in messages and gateway answers mostly hold a handful of members, where a walk that
// compares lengths first beats the tree's descent, which compares bytes at every level.
constexpr std::size_t walked_object_size = 6;

}  // namespace

const Value& member(const Value& v, std::string_view key) {
  static const Value null_value;
  if (!v.is_object()) return null_value;
  const auto& members = v.get_ref<const Value::object_t&>();
  if (members.size() <= walked_object_size) {
    for (const auto& [name, value] : members) {
      if (std::string_view(name) == key) return value;
    }
    return null_value;
  }
  // Found by the view itself: the ordering of keys is transparent, so no key is built.
  const auto it = members.find(key);
  return it == members.end() ? null_value : it->second;
}

std::optional<std::string_view> as_text(const Value& v) {
  if (!v.is_string()) return std::nullopt;
  return std::string_view(v.get_ref<const Value::string_t&>());
}

std::string text_or(const Value& v, std::string_view fallback) {
  return std::string(as_text(v).value_or(fallback));
}

std::optional<std::uint64_t> as_u64(const Value& v) {
  if (!v.is_number_unsigned()) return std::nullopt;
  return v.get<std::uint64_t>();
}

std::optional<std::int64_t> as_i64(const Value& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

const Value::array_t* as_array(const Value& v) {
  return v.is_array() ? &v.get_ref<const Value::array_t&>() : nullptr;
}

}  // namespace quillbox::json
