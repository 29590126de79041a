/*
 * Checks the text that format_error_report builds from an Error's message and causes. A single
 * cause is indented with no number, several causes are numbered from 0, and each later line of a
 * multi-line cause is indented to sit under the text of its first line.
 */
#include "main/error_report.h"

#include <gtest/gtest.h>

namespace quillbox {
namespace {

TEST(ErrorReport, WritesMessageAndCausesInTheirLayout) {
  struct Case {
    Error error;
    std::string report;
  };
  const Case cases[] = {
      {{"connection closed: initialized request", {}},
       "Error: connection closed: initialized request\n"},
      {{"bind failed", {"address in use"}},
       "Error: bind failed\n\nCaused by:\n    address in use\n"},
      {{"bind failed", {"first", "second"}},
       "Error: bind failed\n\nCaused by:\n    0: first\n    1: second\n"},
      {{"top", {"one\ntwo"}}, "Error: top\n\nCaused by:\n    one\n    two\n"},
      {{"top", {"a\nb", "c"}}, "Error: top\n\nCaused by:\n    0: a\n       b\n    1: c\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(program::format_error_report(c.error), c.report);
}

TEST(ErrorReport, NumbersElevenCausesRightAligned) {
  Error error{"top", std::vector<std::string>(11, "x")};
  const auto report = program::format_error_report(error);
  // With eleven causes the numbers are right-aligned, so "9:" gets a leading space and lines up
  // with "10:".
  EXPECT_NE(report.find("\n    9: x\n   10: x\n"), std::string::npos) << report;
}

}  // namespace
}  // namespace quillbox
