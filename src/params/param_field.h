#pragma once
// One field of a parameter record: the argument key, the text the client reads as the
// property's "description", the member it fills, and the range of values it takes when it has
// one. The member's type is the field's kind, so conversion and input schema cannot disagree
// about it; the range is written once here, for both the description and the handler's check.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillbox::params {

// In the order of the alternatives of FieldMember.
enum class FieldKind {
  required_text,
  optional_text,
  optional_u32,
  optional_bool,
  optional_text_list,
};

template <class P>
using FieldMember = std::variant<std::string P::*, std::optional<std::string> P::*,
                                 std::optional<std::uint32_t> P::*, std::optional<bool> P::*,
                                 std::optional<std::vector<std::string>> P::*>;

// The values that a field takes beyond those of its kind: numbers from `min` to `max`
// inclusive, or for a text its length in bytes. The tool's handler checks it before it sends
// anything (the export's handler reads no argument at all).
struct Range {
  std::uint32_t min;
  std::uint32_t max;

  constexpr bool contains(std::size_t value) const { return value >= min && value <= max; }
};

template <class P> struct Field {
  std::string_view name;
  // For a field with a range, "{min}" and "{max}" in the text stand for its bounds.
  std::string_view documentation;
  FieldMember<P> member;
  std::optional<Range> range = std::nullopt;

  static_assert(std::variant_size_v<FieldMember<P>> ==
                static_cast<std::size_t>(FieldKind::optional_text_list) + 1);

  constexpr FieldKind kind() const { return static_cast<FieldKind>(member.index()); }
};

// Each record specialises this with its `name` and its `fields` in declaration order.
template <class P> struct ParamsTable;

// The range of the field of `P` named `name`; naming a field without one does not compile.
template <class P> consteval Range range_of(std::string_view name) {
  for (const auto& field : ParamsTable<P>::fields) {
    if (field.name == name && field.range) return *field.range;
  }
  throw std::invalid_argument("the field has no range");
}

}  // namespace quillbox::params
