#include "server/hydrate_tool.h"
#include "support/fake_gateway.h"
#include "support/tool_call.h"
#include "support/tool_test_helpers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace quillbox::testing {
namespace {

// The header of a report that was not a dry run.
std::string written_header(std::string_view isolated = "0", std::string_view edges = "0",
                           std::string_view unresolved = "0") {
  return fmt::format("## Graph hydration (edges written)\n\n- Isolated nodes found: {}\n"
                     "- Edges created: {}\n- Still unresolved: {}\n",
                     isolated, edges, unresolved);
}

// `count` copies of `element`, as a JSON array.
std::string repeated(std::string_view element, std::size_t count) {
  std::string array = "[";
  for (std::size_t i = 0; i < count; ++i)
    fmt::format_to(std::back_inserter(array), "{}{}", i ? "," : "", element);
  return array + "]";
}

std::string hydrate(Answer reply) {
  FakeGateway gateway;
  gateway.enqueue(std::move(reply));
  const auto answer = call_tool({gateway.url(), std::nullopt}, "quillbox_hydrate", "{}");
  EXPECT_FALSE(answer.is_error);
  return answer.text.value_or("<no text>");
}

TEST(HydrateTool, PostsWithoutBodyAndAsksForADryRunOnlyWhenTrue) {
  FakeGateway gateway;
  const struct {
    std::optional<std::string> key;
    std::optional<std::string> arguments;
    std::string target;
    std::string authorization;
    std::string mode;
    std::string verb;
  } cases[] = {
      {"k", R"({"dry_run":true})", "/api/v1/graph/hydrate?dry_run=true",
       "authorization: Bearer k\r\n", "DRY RUN — no edges written", "would be created"},
      {std::nullopt, R"({"dry_run":false})", "/api/v1/graph/hydrate", "", "edges written",
       "created"},
      {std::nullopt, R"({"dry_run":null})", "/api/v1/graph/hydrate", "", "edges written",
       "created"},
      {"k", std::nullopt, "/api/v1/graph/hydrate", "authorization: Bearer k\r\n", "edges written",
       "created"},
  };
  for (const auto& c : cases) {
    gateway.enqueue(Answer(200, R"({"isolated_count":4,"edges_created":2,"unresolved_count":1})"));
    const auto answer = call_tool({gateway.url(), c.key}, "quillbox_hydrate", c.arguments);
    EXPECT_EQ(answer.text, fmt::format("## Graph hydration ({})\n\n- Isolated nodes found: 4\n"
                                       "- Edges {}: 2\n- Still unresolved: 1\n",
                                       c.mode, c.verb));
  }
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].head,
              fmt::format("POST {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n{}accept: */*\r\n"
                          "Content-Length: 0\r\n\r\n",
                          cases[i].target, gateway.port(), cases[i].authorization));
    EXPECT_EQ(requests[i].body, "");
  }
}

TEST(HydrateTool, CountsAreUnsignedIntegersOrZero) {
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
    const auto body = fmt::format(
        R"({{"isolated_count":{0},"edges_created":{0},"unresolved_count":{0}}})", c.value);
    EXPECT_EQ(hydrate(Answer(200, body)), written_header(c.shown, c.shown, c.shown)) << c.value;
  }
}

TEST(HydrateTool, ListsConnectionsAndUnresolvedNodesWithDefaults) {
  const std::string edge =
      R"({"from_name":"a","from_kind":"File","to_name":"b","to_kind":"Test","relation":"TESTS"})";
  const struct {
    std::string body;
    std::string text;
  } cases[] = {
      {"{}", written_header()},
      {"[1,2]", written_header()},
      {R"({"edges":[],"unresolved":[]})", written_header()},
      {R"({"edges":null,"unresolved":{"name":"x"}})", written_header()},
      {R"({"edges_created":0,"edges":[)" + edge + "," + edge + "," + edge + "]}",
       written_header() + "\n### Connections\n" +
           repeat_text("- a (File) --TESTS--> b (Test)\n", 3)},
      {R"({"edges":[{"from_name":1,"from_kind":"F","to_name":"t","to_kind":"K"},"x",)"
       R"({"from_name":"**n**\nx","relation":""}]})",
       written_header() +
           "\n### Connections\n- ? (F) --RELATES_TO--> t (K)\n- ? (?) --RELATES_TO--> ? (?)\n"
           "- **n**\nx (?) ----> ? (?)\n"},
      {R"({"unresolved_count":2,"unresolved":[{"name":"Auth","kind":"Concept"},{"kind":3},null]})",
       written_header("0", "0", "2") +
           "\n### Unresolved (no name match found)\n- Auth (Concept)\n- ? (?)\n- ? (?)\n"},
      {R"({"unresolved":[{}],"edges":[{}]})",
       written_header() + "\n### Connections\n- ? (?) --RELATES_TO--> ? (?)\n" +
           "\n### Unresolved (no name match found)\n- ? (?)\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hydrate(Answer(200, c.body)), c.text) << c.body;
}

TEST(HydrateTool, CutsConnectionsAfter50AndUnresolvedAfter20) {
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
    EXPECT_EQ(hydrate(Answer(200, body)), written_header() + c.tail) << c.edges;
  }
  EXPECT_EQ(more_items_line(18446744073709551615u), "- … and 18446744073709551615 more\n");
}

TEST(HydrateTool, AnswersOtherStatusesAndUnparsableBodiesWithText) {
  const struct {
    Answer reply;
    std::string text;
  } cases[] = {
      {Answer(200, "ok"), "could not parse hydration report: ok"},
      {Answer(201, ""), "could not parse hydration report: "},
      {Answer(204, ""), "could not parse hydration report: "},
      {Answer(200, "{} x"), "could not parse hydration report: {} x"},
      {broken_answer(200), "could not parse hydration report: no body"},
      {Answer(299, "{}"), written_header()},
      {Answer(300, "{}"), "gateway returned 300: {}"},
      {Answer(404, ""), "gateway returned 404: no body"},
      {Answer(500, "down\nhard"), "gateway returned 500: down\nhard"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hydrate(c.reply), c.text) << c.reply.status;
}

TEST(HydrateTool, JudgesTheSecondAnswerAfterABusyGatewayOrElseTheFirst) {
  // The busy answer closes its connection, so that the failing retry needs a new one.
  const Answer held(502, "held", {{"Connection", "close"}});
  const struct {
    Answer first;
    Reply second;
    std::string text;
  } cases[] = {
      {Answer(503, "busy"), Answer(200, R"({"isolated_count":1})"), written_header("1")},
      {held, Fault::close_without_answer, "gateway returned 502: held"},
      // The retry's connection is read whole and closed: that request is not sent again.
      {Answer(503, "held"), Fault::close_without_answer, "gateway returned 503: held"},
  };
  for (const auto& c : cases) {
    FakeGateway gateway;
    gateway.enqueue(c.first);
    gateway.enqueue(c.second);
    EXPECT_EQ(call_tool({gateway.url(), std::nullopt}, "quillbox_hydrate", "{}").text, c.text);
    EXPECT_EQ(gateway.requests().size(), 2u);
  }
}

TEST(HydrateTool, AnUnparsableGatewayAddressFailsAtOnce) {
  EXPECT_EQ(call_tool({"not a url", std::nullopt}, "quillbox_hydrate", "{}").text,
            "request failed: builder error");
}

}  // namespace
}  // namespace quillbox::testing
