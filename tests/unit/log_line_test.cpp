/*
 * Tests append_event_line, which writes one log event as a line: the UTC time to the microsecond,
 * the level right-aligned to five characters, the target, a colon, the message, then each field as
 * name=value. With colour on, the time, target and colon are dimmed and the level gets its own
 * colour, each part closed with a reset code; fields are never styled. colour_from_no_color turns
 * colour off only for a non-empty NO_COLOR value.
 */
#include "log/log_line.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vector>

namespace quillbox::log {
namespace {

using namespace std::chrono;
using Micros = sys_time<microseconds>;

// 2026-03-01T09:05:07.004211Z
const Micros sample_time = sys_days{year{2026} / March / 1} + 9h + 5min + 7s + 4211us;

// Starts from an empty string, so the result is exactly what one call appends.
std::string line(Micros when, const Event& event, bool colour) {
  std::string out;
  append_event_line(out, when, event, colour);
  return out;
}

TEST(LogLine, WritesTheListeningEventPlain) {
  // The fields list is empty, so the line ends right after the message.
  const Event event{Level::info, "quillbox_mcp", "MCP HTTP server listening on 0.0.0.0:7880", {}};
  EXPECT_EQ(line(sample_time, event, false),
            "2026-03-01T09:05:07.004211Z  INFO quillbox_mcp: MCP HTTP server listening on "
            "0.0.0.0:7880\n");
}

TEST(LogLine, StylesEachLevelAndDimsTimestampTargetAndColon) {
  struct Case {
    Level level;
    std::string_view plain;
    std::string_view coloured;
  };
  // Each level is padded to five characters, so INFO and WARN take a leading space, and the colour
  // code comes before that space.
  const Case cases[] = {
      {Level::trace, "TRACE", "\x1b[35mTRACE"}, {Level::debug, "DEBUG", "\x1b[34mDEBUG"},
      {Level::info, " INFO", "\x1b[32m INFO"},  {Level::warn, " WARN", "\x1b[33m WARN"},
      {Level::error, "ERROR", "\x1b[31mERROR"},
  };
  for (const auto& c : cases) {
    const Event event{c.level, "quillbox_mcp", "hello", {}};
    EXPECT_EQ(line(sample_time, event, false),
              fmt::format("2026-03-01T09:05:07.004211Z {} quillbox_mcp: hello\n", c.plain));
    EXPECT_EQ(line(sample_time, event, true),
              fmt::format("\x1b[2m2026-03-01T09:05:07.004211Z\x1b[0m {}\x1b[0m "
                          "\x1b[2mquillbox_mcp\x1b[0m\x1b[2m:\x1b[0m hello\n",
                          c.coloured));
  }
}

TEST(LogLine, AppendsFieldsAfterTheMessageUnstyled) {
  // Values are written as given: the quotes in the session value come out as they are, with no
  // escaping added.
  const std::vector<Field> fields = {{"session", "\"abc\""}, {"attempt", "2"}};
  const Event event{Level::warn, "quillbox_mcp::http", "retrying", fields};
  EXPECT_EQ(line(sample_time, event, false), "2026-03-01T09:05:07.004211Z  WARN "
                                             "quillbox_mcp::http: retrying session=\"abc\" "
                                             "attempt=2\n");
  EXPECT_EQ(line(sample_time, event, true),
            "\x1b[2m2026-03-01T09:05:07.004211Z\x1b[0m \x1b[33m WARN\x1b[0m "
            "\x1b[2mquillbox_mcp::http\x1b[0m\x1b[2m:\x1b[0m retrying session=\"abc\" "
            "attempt=2\n");
}

TEST(LogLine, PadsTimestampsAndSignsYearsOutsideFourDigits) {
  struct Case {
    Micros when;
    std::string_view text;
  };
  // Times before the epoch roll back correctly; years from 0 to 9999 take four digits, a later
  // year gets a leading plus and a negative year a minus.
  const Case cases[] = {
      {Micros{}, "1970-01-01T00:00:00.000000Z"},
      {Micros{} - 1us, "1969-12-31T23:59:59.999999Z"},
      {sys_days{year{9999} / December / 31} + 86399s + 999999us, "9999-12-31T23:59:59.999999Z"},
      {sys_days{year{10000} / January / 1}, "+10000-01-01T00:00:00.000000Z"},
      {sys_days{year{0} / January / 1}, "0000-01-01T00:00:00.000000Z"},
      {sys_days{year{-1} / February / 3} + 4h, "-0001-02-03T04:00:00.000000Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line(c.when, {Level::error, "t", "m", {}}, false),
              fmt::format("{} ERROR t: m\n", c.text));
  }
}

TEST(LogLine, ColourIsOffOnlyForANonEmptyNoColor) {
  // Unset and empty both leave colour on; only a non-empty value turns it off.
  EXPECT_TRUE(colour_from_no_color(std::nullopt));
  EXPECT_TRUE(colour_from_no_color(""));
  EXPECT_FALSE(colour_from_no_color("1"));
}

}  // namespace
}  // namespace quillbox::log
