#pragma once
// Reading JSON under the rules that every reader of gateway answers and client messages
// shares: one value with only blank, tab, line feed or carriage return around it, nesting
// at most 127 levels, a repeated key keeping its last value, and integers classed as
// unsigned, signed or (when they fit neither, or are -0) floating point.

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace quillbox::json {

using Value = nlohmann::json;

inline constexpr int max_nesting_depth = 127;

// The value, or nullopt when the text is not JSON under the rules above.
std::optional<Value> parse(std::string_view text);

}  // namespace quillbox::json
