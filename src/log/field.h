#pragma once
// One `name=value` field written after an event's message.

#include <string>
#include <string_view>

namespace quillbox::log {

// `value` is already in its diagnostic form.
struct Field {
  std::string_view name;
  std::string value;
};

}  // namespace quillbox::log
