#pragma once
// The checks that tool handlers run on their arguments before any gateway request. A
// rejected argument's text is the tool's whole answer; the value is echoed unchanged.

#include "errors/result.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillbox::tools {

// A skill name or project: one lower-case ASCII letter or digit, then up to 63 lower-case
// letters, digits or hyphens. `label` names the argument in the message.
Result<void> validate_slug(std::string_view value, std::string_view label);

// A graph depth within the range of the graph tool's "depth"; an absent depth resolves to 2.
Result<std::uint32_t> resolve_depth(std::optional<std::uint32_t> depth);

// A token budget within the range of the recall tool's "token_budget", for a budget the
// client gave.
Result<std::uint32_t> validate_token_budget(std::uint32_t value);

// A capsule id whose length in bytes is within the range of "capsule_id"; its characters are
// not examined.
Result<void> validate_capsule_id(std::string_view id);

}  // namespace quillbox::tools
