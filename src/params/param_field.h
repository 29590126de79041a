#pragma once
// One field of a parameter record: the argument key, the text the client reads as the
// property's "description", and the member it fills. The member's type is the field's
// kind, so conversion and input schema cannot disagree about it.

#include <cstddef>
#include <cstdint>
#include <optional>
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

template <class P> struct Field {
  std::string_view name;
  std::string_view documentation;
  FieldMember<P> member;

  static_assert(std::variant_size_v<FieldMember<P>> ==
                static_cast<std::size_t>(FieldKind::optional_text_list) + 1);

  constexpr FieldKind kind() const { return static_cast<FieldKind>(member.index()); }
};

// Each record specialises this with its `name` and its `fields` in declaration order.
template <class P> struct ParamsTable;

}  // namespace quillbox::params
