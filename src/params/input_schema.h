#pragma once
// The JSON Schema (draft-07) that the client sees as a tool's "inputSchema", derived from
// the record's field table.

#include "json/parse.h"
#include "params/param_field.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace quillbox::params {

struct FieldSchema {
  std::string_view name;
  std::string_view documentation;
  FieldKind kind;
  std::optional<Range> range;
};

// The schema of a record named `title` with `fields` in declaration order.
json::Value build_input_schema(std::string_view title, std::span<const FieldSchema> fields);

template <class P> json::Value generate_input_schema() {
  constexpr auto& fields = ParamsTable<P>::fields;
  std::array<FieldSchema, fields.size()> shapes{};
  for (std::size_t i = 0; const auto& field : fields) {
    shapes[i++] = {field.name, field.documentation, field.kind(), field.range};
  }
  return build_input_schema(ParamsTable<P>::name, shapes);
}

}  // namespace quillbox::params
