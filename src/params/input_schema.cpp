/*
 * Builds the JSON Schema object for a tool's parameters from a list of field shapes: each field
 * becomes an entry under "properties" whose type follows its kind, and each required text field is
 * also listed under "required". The record's title and the draft-07 "$schema" URI are added last.
 */
#include "params/input_schema.h"

#include <fmt/format.h>

#include <string>

namespace quillbox::params {
namespace {

constexpr std::string_view draft_07_uri = "http://json-schema.org/draft-07/schema#";

json::Value type_only(std::string_view type) { return {{"type", std::string(type)}}; }

// With a range, the "{min}" and "{max}" placeholders are filled from its bounds: a range of 1 to
// 50 turns "from {min} to {max}" into "from 1 to 50".
std::string description(const FieldSchema& field) {
  if (!field.range) return std::string(field.documentation);
  return fmt::format(fmt::runtime(field.documentation), fmt::arg("min", field.range->min),
                     fmt::arg("max", field.range->max));
}

// An optional field admits null, which the schema states as "nullable" beside a plain
// "type" rather than as a list of types.
json::Value property_schema(const FieldSchema& field) {
  json::Value schema = json::Value::object();
  switch (field.kind) {
  case FieldKind::required_text:
  case FieldKind::optional_text:
    schema = type_only("string");
    break;
  case FieldKind::optional_u32:
    schema = type_only("integer");
    // A field's range appears only in its description, never as "minimum" or "maximum".
    schema["format"] = "uint32";
    schema["minimum"] = 0;
    break;
  case FieldKind::optional_bool:
    schema = type_only("boolean");
    break;
  case FieldKind::optional_text_list:
    schema = type_only("array");
    schema["items"] = type_only("string");
    break;
  }
  if (field.kind != FieldKind::required_text) schema["nullable"] = true;
  schema["description"] = description(field);
  return schema;
}

}  // namespace

json::Value build_input_schema(std::string_view title, std::span<const FieldSchema> fields) {
  json::Value schema = type_only("object");
  for (const auto& field : fields) {
    schema["properties"][std::string(field.name)] = property_schema(field);
    // "required" is touched only when a required field exists.
    if (field.kind == FieldKind::required_text) {
      schema["required"].push_back(std::string(field.name));
    }
  }
  schema["title"] = std::string(title);
  schema["$schema"] = std::string(draft_07_uri);
  return schema;
}

}  // namespace quillbox::params
