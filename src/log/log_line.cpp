/*
 * Builds one event line into the caller's buffer: timestamp, padded level name, target and colon,
 * message, then fields. Escape sequences surround the first parts only when colour is on. The
 * level indexes a five-entry table in Level's order. The timestamp is split into a calendar date
 * and a time of day from a microsecond time point.
 */
#include "log/log_line.h"

#include <array>
#include <iterator>

#include <fmt/format.h>

namespace quillbox::log {
namespace {

constexpr std::string_view dim = "\x1b[2m";
constexpr std::string_view reset = "\x1b[0m";

struct LevelStyle {
  std::string_view text;
  std::string_view colour;
};

// The entries must follow Level's order, since append_event_line indexes by the enum value. The
// names are right-aligned to five characters.
constexpr std::array<LevelStyle, 5> level_styles = {{
    {"TRACE", "\x1b[35m"},
    {"DEBUG", "\x1b[34m"},
    {" INFO", "\x1b[32m"},
    {" WARN", "\x1b[33m"},
    {"ERROR", "\x1b[31m"},
}};

void append_styled(std::string& out, std::string_view style, std::string_view text, bool colour) {
  if (colour) {
    out += style;
  }
  out += text;
  if (colour) {
    out += reset;
  }
}

// Years beyond four digits keep every digit behind a "+"; years before 0 keep their sign
// inside five places.
void append_timestamp(std::string& out, std::chrono::sys_time<std::chrono::microseconds> when) {
  // floor rather than truncation, so a time before the epoch lands on the earlier day with a
  // non-negative time of day.
  const auto day = std::chrono::floor<std::chrono::days>(when);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{when - day};
  const int year = static_cast<int>(date.year());
  const auto sink = std::back_inserter(out);
  if (year > 9999) {
    // For example, 12345 is written "+12345".
    fmt::format_to(sink, "+{}", year);
  } else {
    // For example, 42 becomes "0042", and -5 becomes "-0005" because the width of 5 includes the
    // sign.
    fmt::format_to(sink, "{:0{}}", year, year < 0 ? 5 : 4);
  }
  fmt::format_to(sink, "-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", unsigned{date.month()},
                 unsigned{date.day()}, time.hours().count(), time.minutes().count(),
                 time.seconds().count(), time.subseconds().count());
}

}  // namespace

bool colour_from_no_color(const std::optional<std::string>& no_color) {
  // Unset or empty both mean colour.
  return !no_color || no_color->empty();
}

void append_event_line(std::string& out, std::chrono::sys_time<std::chrono::microseconds> when,
                       const Event& event, bool colour) {
  if (colour) {
    out += dim;
  }
  append_timestamp(out, when);
  if (colour) {
    out += reset;
  }
  out += ' ';
  const auto& level = level_styles[static_cast<std::size_t>(event.level)];
  append_styled(out, level.colour, level.text, colour);
  out += ' ';
  append_styled(out, dim, event.target, colour);
  // The colon is styled as its own span, after the target's reset.
  append_styled(out, dim, ":", colour);
  out += ' ';
  out += event.message;
  for (const auto& field : event.fields) {
    out += ' ';
    out += field.name;
    out += '=';
    out += field.value;
  }
  out += '\n';
}

}  // namespace quillbox::log
