#pragma once
// The text of one event line, built without touching any global state so that its bytes can be
// checked on their own.

#include "log/field.h"
#include "log/level.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillbox::log {

struct Event {
  Level level;
  std::string_view target;
  std::string_view message;
  std::span<const Field> fields;
};

// Colour is on unless NO_COLOR holds a non-empty value.
bool colour_from_no_color(const std::optional<std::string>& no_color);

// Appends `when` (UTC, microseconds), the level 5 wide, the target, the message, each field as
// " name=value" and a line feed to `out`. With `colour`, timestamp, level, target and its colon
// carry their escape sequences; fields stay plain.
void append_event_line(std::string& out, std::chrono::sys_time<std::chrono::microseconds> when,
                       const Event& event, bool colour);

}  // namespace quillbox::log
