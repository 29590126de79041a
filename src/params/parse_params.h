#pragma once
// Conversion of a tool call's "arguments" into the tool's parameter record, driven by the
// record's field table. The error text is what the client reads after
// "failed to deserialize parameters: ".

#include "errors/result.h"
#include "json/dispose.h"
#include "json/parse.h"
#include "params/param_field.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillbox::params {
namespace detail {

// Each converts one argument value into a member, moving it out, or fails with the error.
Result<void> convert(json::Value&& value, std::string& out);
Result<void> convert(json::Value&& value, std::optional<std::string>& out);
Result<void> convert(json::Value&& value, std::optional<std::uint32_t>& out);
Result<void> convert(json::Value&& value, std::optional<bool>& out);
Result<void> convert(json::Value&& value, std::optional<std::vector<std::string>>& out);

std::string missing_field(std::string_view name);
std::string not_an_object(const json::Value& arguments);

}  // namespace detail

// Absent or null arguments count as an empty object; any other value that is no object is a
// kind error, though message reading already refuses those. Entries are visited in ascending
// byte order of their keys; keys that name no field are skipped unread. The first failing
// conversion wins over a missing required field, which is looked for in declaration order.
// Taken by value so that a caller can move the arguments in and their texts are not copied;
// what is left of them is disposed of here, where they end.
template <class P> Result<P> parse_params(std::optional<json::Value> arguments) {
  constexpr auto& fields = ParamsTable<P>::fields;
  P record{};
  std::array<bool, fields.size()> supplied{};
  if (arguments && !arguments->is_null()) {
    const json::DisposeAtExit disposal(*arguments);
    if (!arguments->is_object()) return fail(detail::not_an_object(*arguments));
    for (auto& entry : arguments->template get_ref<json::Value::object_t&>()) {
      const std::string& key = entry.first;
      json::Value& value = entry.second;
      const auto field = std::find_if(fields.begin(), fields.end(),
                                      [&key](const auto& f) { return f.name == key; });
      if (field == fields.end()) continue;
      auto converted =
          std::visit([&](auto member) { return detail::convert(std::move(value), record.*member); },
                     field->member);
      if (!converted) return fail(std::move(converted).error());
      supplied[static_cast<std::size_t>(field - fields.begin())] = true;
    }
  }
  for (std::size_t i = 0; const auto& field : fields) {
    if (field.kind() == FieldKind::required_text && !supplied[i]) {
      return fail(detail::missing_field(field.name));
    }
    ++i;
  }
  return record;
}

}  // namespace quillbox::params
