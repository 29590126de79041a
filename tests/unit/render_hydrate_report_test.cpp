/*
 * Checks that render_hydrate_report turns a hydrate response body into text: a header built from
 * three counts, then an optional Connections section and an optional Unresolved section. A count
 * must be a JSON unsigned integer that fits 64 bits, or it reads as 0. Missing or mistyped entry
 * fields show "?", and a missing relation shows RELATES_TO. Lists stop after 50 connections and 20
 * unresolved nodes and end with a "… and N more" line. Expected headers come from
 * written_hydration_header, which uses its defaults when a case names no counts.
 */
#include "render/render_hydrate_report.h"
#include "support/tool_test_helpers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillbox::test {
namespace {

// `count` copies of `element`, as a JSON array.
std::string repeated(std::string_view element, std::size_t count) {
  // The separator is skipped for the first element because i is 0 there. For example,
  // repeated("1", 3) gives "[1,1,1]" and a count of 0 gives "[]".
  std::string array = "[";
  for (std::size_t i = 0; i < count; ++i)
    fmt::format_to(std::back_inserter(array), "{}{}", i ? "," : "", element);
  return array + "]";
}

// Each value is written into all three count fields at once. 3.0 and 3e0 are refused even though
// they are integral. 18446744073709551615 is 2^64-1, the largest value kept; one more overflows
// and shows 0.
TEST(RenderHydrateReport, CountsAreUnsignedIntegersOrZero) {
  const struct {
    std::string value;
    std::string shown;
  } cases[] = {
      {"3", "3"},
      {"3.0", "0"},
      {"3e0", "0"},
      {"-1", "0"},
      {R"("3")", "0"},
      {"null", "0"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "0"},
  };
  for (const auto& c : cases) {
    // {0} is used three times, and the doubled braces are literal JSON braces.
    const auto body = fmt::format(
        R"({{"isolated_count":{0},"edges_created":{0},"unresolved_count":{0}}})", c.value);
    EXPECT_EQ(render::render_hydrate_report(body, false),
              written_hydration_header(c.shown, c.shown, c.shown))
        << c.value;
  }
}

// A body that is not an object, a null edges field or an object in place of the unresolved array
// adds nothing. Counts come from the count fields, not from list lengths: "unresolved_count":2 is
// shown beside three listed nodes. An empty relation is kept and gives "---->". Names are not
// escaped, so Markdown and newlines pass through. Connections come first even when "unresolved"
// comes first in the body.
TEST(RenderHydrateReport, ListsConnectionsAndUnresolvedNodesWithDefaults) {
  const std::string edge =
      R"({"from_name":"a","from_kind":"File","to_name":"b","to_kind":"Test","relation":"TESTS"})";
  const struct {
    std::string body;
    std::string text;
  } cases[] = {
      {"{}", written_hydration_header()},
      {"[1,2]", written_hydration_header()},
      {R"({"edges":[],"unresolved":[]})", written_hydration_header()},
      {R"({"edges":null,"unresolved":{"name":"x"}})", written_hydration_header()},
      {R"({"edges_created":0,"edges":[)" + edge + "," + edge + "," + edge + "]}",
       written_hydration_header() + "\n### Connections\n" +
           repeat_text("- a (File) --TESTS--> b (Test)\n", 3)},
      {R"({"edges":[{"from_name":1,"from_kind":"F","to_name":"t","to_kind":"K"},"x",)"
       R"({"from_name":"**n**\nx","relation":""}]})",
       written_hydration_header() +
           "\n### Connections\n- ? (F) --RELATES_TO--> t (K)\n- ? (?) --RELATES_TO--> ? (?)\n"
           "- **n**\nx (?) ----> ? (?)\n"},
      {R"({"unresolved_count":2,"unresolved":[{"name":"Auth","kind":"Concept"},{"kind":3},null]})",
       written_hydration_header("0", "0", "2") +
           "\n### Unresolved (no name match found)\n- Auth (Concept)\n- ? (?)\n- ? (?)\n"},
      {R"({"unresolved":[{}],"edges":[{}]})",
       written_hydration_header() + "\n### Connections\n- ? (?) --RELATES_TO--> ? (?)\n" +
           "\n### Unresolved (no name match found)\n- ? (?)\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(render::render_hydrate_report(c.body, false), c.text) << c.body;
}

// Exactly 50 edges and 20 nodes are listed whole. At 51 and 21 the overflow line counts only the
// cut entries. 120 edges give "… and 70 more". Zero nodes give no Unresolved section.
TEST(RenderHydrateReport, CutsConnectionsAfter50AndUnresolvedAfter20) {
  const std::string edge = R"({"from_name":"a","from_kind":"F","to_name":"b","to_kind":"T"})";
  const std::string line = "- a (F) --RELATES_TO--> b (T)\n";
  const std::string node = R"({"name":"n","kind":"K"})";
  const struct {
    std::size_t edges;
    std::size_t nodes;
    std::string tail;
  } cases[] = {
      {50, 20,
       "\n### Connections\n" + repeat_text(line, 50) + "\n### Unresolved (no name match found)\n" +
           repeat_text("- n (K)\n", 20)},
      {51, 21,
       "\n### Connections\n" + repeat_text(line, 50) + "- … and 1 more\n" +
           "\n### Unresolved (no name match found)\n" + repeat_text("- n (K)\n", 20) +
           "- … and 1 more\n"},
      {120, 0, "\n### Connections\n" + repeat_text(line, 50) + "- … and 70 more\n"},
  };
  for (const auto& c : cases) {
    const auto body = fmt::format(R"({{"edges":{},"unresolved":{}}})", repeated(edge, c.edges),
                                  repeated(node, c.nodes));
    EXPECT_EQ(render::render_hydrate_report(body, false), written_hydration_header() + c.tail)
        << c.edges;
  }
  // The largest size_t must print in full, with no wrap or cut.
  EXPECT_EQ(render::more_items_line(18446744073709551615u), "- … and 18446744073709551615 more\n");
}

}  // namespace
}  // namespace quillbox::test
