/*
 * Checks the two graph tools against the fake gateway: how their arguments become one GET's query,
 * how each gateway status and body is turned into answer text, the resend on 503, and the local
 * checks that answer before anything is sent. Each case runs as a separate tool call through the
 * shared helpers, and cases that queue replies expect them to be consumed in order.
 */
#include "support/fake_gateway.h"
#include "support/tool_call.h"
#include "support/tool_test_helpers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace quillbox::test {
namespace {

// The accepted kinds, in alphabetical order, as the invalid-kind message lists them.
constexpr std::string_view kinds =
    "Capsule, Chunk, Commit, Concept, Crate, Decision, Endpoint, Entity, Error, File, Function, "
    "Migration, Test, Tool, Trait";

// A reply the gateway will give and the text the tool must answer with.
struct StatusCase {
  Answer reply;
  std::string text;
};

void expect_answers(std::string_view tool, std::string_view arguments,
                    const std::vector<StatusCase>& cases) {
  for (const auto& c : cases)
    expect_reply_answer(std::nullopt, {std::string(tool), std::string(arguments), c.reply, c.text});
}

// Query pairs come sorted by key, with depth defaulting to 2 and limit to 20; an entity_id, even
// an empty one, replaces entity, while a null one falls back to it; an empty query is dropped;
// spaces become + and other reserved or non-ASCII bytes are percent-encoded, é as %C3%A9.
TEST(GraphTools, SendOneGetWithTheQueryPairsInOrder) {
  FakeGateway gateway;
  const struct {
    std::string tool;
    std::string arguments;
    std::string target;
  } cases[] = {
      {"quillbox_graph", R"({"entity":"Foo Bar"})",
       "/api/v1/graph/neighbors?depth=2&entity=Foo+Bar"},
      {"quillbox_graph", R"({"entity":"x","depth":5})", "/api/v1/graph/neighbors?depth=5&entity=x"},
      {"quillbox_graph", R"({"entity":"x","entity_id":"not-a-uuid","depth":1})",
       "/api/v1/graph/neighbors?depth=1&entity_id=not-a-uuid"},
      {"quillbox_graph", R"({"entity":"x","entity_id":""})",
       "/api/v1/graph/neighbors?depth=2&entity_id="},
      {"quillbox_graph", R"({"entity":"","entity_id":null})",
       "/api/v1/graph/neighbors?depth=2&entity="},
      {"quillbox_graph", R"({"entity_id":" a/b&c=é "})",
       "/api/v1/graph/neighbors?depth=2&entity_id=+a%2Fb%26c%3D%C3%A9+"},
      {"quillbox_graph_entry_points", R"({"kind":"Function"})",
       "/api/v1/graph/entry-points?kind=Function&limit=20"},
      {"quillbox_graph_entry_points", R"({"kind":"Migration","limit":1,"query":""})",
       "/api/v1/graph/entry-points?kind=Migration&limit=1"},
      {"quillbox_graph_entry_points", R"({"query":"auth x","kind":"Test","limit":100})",
       "/api/v1/graph/entry-points?kind=Test&limit=100&query=auth+x"},
  };
  for (const auto& c : cases) {
    const auto answer = call_tool({gateway.url(), test_key}, c.tool, c.arguments);
    EXPECT_TRUE(answer.text) << c.arguments;
  }
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // Compares the whole request head, and a GET carries no body.
    EXPECT_EQ(requests[i].head, request_head(gateway, "GET", cases[i].target));
    EXPECT_EQ(requests[i].body, "");
  }
}

// Any 2xx, even 204 or 299, is rendered, and a body that is not a graph passes through as text. On
// 400 the UUID message needs the exact lowercase code anywhere in the body, and the same body with
// 422 does not get it. An edge to a node absent from nodes shows its raw id with kind unknown.
TEST(GraphTools, GraphRendersEvery2xxAndNamesAnInvalidEntityId) {
  expect_answers(
      "quillbox_graph", R"({"entity":"a"})",
      {
          {Answer(200, R"({"nodes":[{"id":"a","name":"A","kind":"K"}],)"
                       R"("edges":[{"from":"a","to":"b","relation":"R"}]})"),
           "- **A** (kind: K)\n  - → R → **b** (kind: unknown)"},
          {Answer(299, R"({"nodes":[]})"), ""},
          {Answer(204, ""), ""},
          {Answer(200, "not a graph"), "not a graph"},
          {broken_answer(200), "no body"},
          {Answer(400, R"({"error":{"code":"invalid_entity_id","message":"bad"}})"),
           "Invalid entity_id format — must be a UUID."},
          {Answer(400, "xinvalid_entity_idx"), "Invalid entity_id format — must be a UUID."},
          {Answer(400, "INVALID_ENTITY_ID"), "gateway returned 400: INVALID_ENTITY_ID"},
          {Answer(400, "bad depth"), "gateway returned 400: bad depth"},
          {broken_answer(400), "gateway returned 400: no body"},
          {Answer(422, "invalid_entity_id"), "gateway returned 422: invalid_entity_id"},
          {Answer(300, "choose"), "gateway returned 300: choose"},
          {Answer(404, ""), "gateway returned 404: no body"},
      });
}

// Only 200 renders; other 2xx are reported like errors. Each array element counts, missing names
// and ids show as ?, and a body whose entities is not an array, or that is not JSON, reads as none
// found.
TEST(GraphTools, EntryPointsRenderOnly200) {
  expect_answers(
      "quillbox_graph_entry_points", R"({"kind":"Function","query":"auth"})",
      {
          {Answer(200, R"({"entities":[{"name":"login","id":"1"},{"id":"2"},7]})"),
           "## Function entities (3 found)\n\n| Name | ID |\n|------|----|\n| login | 1 |\n"
           "| ? | 2 |\n| ? | ? |\n\nUse `quillbox_graph` with one of these IDs to explore "
           "neighbors."},
          {Answer(200, R"({"entities":[]})"), R"(No Function entities found matching "auth".)"},
          {Answer(200, R"({"entities":{"name":"x"}})"),
           R"(No Function entities found matching "auth".)"},
          {Answer(200, R"([{"name":"x"}])"), R"(No Function entities found matching "auth".)"},
          {Answer(200, "not json"), R"(No Function entities found matching "auth".)"},
          {broken_answer(200), R"(No Function entities found matching "auth".)"},
          {Answer(201, R"({"entities":[]})"), R"(gateway returned 201: {"entities":[]})"},
          {Answer(204, ""), "gateway returned 204: no body"},
          {Answer(400, "invalid_entity_id"), "gateway returned 400: invalid_entity_id"},
      });
  // Without a query, the none-found message drops its matching clause.
  expect_answers("quillbox_graph_entry_points", R"({"kind":"Trait"})",
                 {{Answer(200, "{}"), "No Trait entities found."}});
}

// Two queued 503s and two requests: the first 503 is resent once, and the second is read as the
// graph feature being off.
TEST(GraphTools, EntryPointsAnswer503AsTheGraphFeatureOff) {
  FakeGateway gateway;
  gateway.enqueue(Answer(503, "off"));
  gateway.enqueue(Answer(503, "off"));
  const auto answer =
      call_tool({gateway.url(), std::nullopt}, "quillbox_graph_entry_points", R"({"kind":"File"})");
  EXPECT_EQ(answer.text, "The graph feature is not enabled on this gateway.");
  EXPECT_EQ(gateway.requests().size(), 2u);
}

// Checks run in a fixed order: depth before the entity requirement, and kind before limit.
// 4294967295 still parses and then fails the range check; kind must match exactly, case and spaces
// included.
TEST(GraphTools, FirstFailingCheckAnswersAndNothingIsSent) {
  const auto depth = [](std::string_view got) {
    return fmt::format("invalid depth: value must be between 1 and 5 inclusive, got {}", got);
  };
  const auto kind = [](std::string_view got) {
    return fmt::format("invalid kind: {} — must be one of: {}", got, kinds);
  };
  const std::string limit = "invalid limit: must be between 1 and 100";
  const CallCase cases[] = {
      {"quillbox_graph", R"({"depth":0})", depth("0")},
      {"quillbox_graph", R"({"entity":"a","depth":6})", depth("6")},
      {"quillbox_graph", R"({"entity_id":"a","depth":4294967295})", depth("4294967295")},
      {"quillbox_graph", R"({})", "Either entity (name) or entity_id (UUID) is required."},
      {"quillbox_graph", R"({"entity":null,"entity_id":null,"depth":3})",
       "Either entity (name) or entity_id (UUID) is required."},
      {"quillbox_graph_entry_points", R"({"kind":"function"})", kind("function")},
      {"quillbox_graph_entry_points", R"({"kind":"File "})", kind("File ")},
      {"quillbox_graph_entry_points", R"({"kind":"Files"})", kind("Files")},
      {"quillbox_graph_entry_points", R"({"kind":""})", kind("")},
      {"quillbox_graph_entry_points", R"({"kind":"x\ny","limit":0})", kind("x\ny")},
      {"quillbox_graph_entry_points", R"({"kind":"Migration","limit":0})", limit},
      {"quillbox_graph_entry_points", R"({"kind":"Migration","limit":101})", limit},
      {"quillbox_graph_entry_points", R"({"kind":"Tool","limit":4294967295})", limit},
  };
  expect_answers_without_requests(std::nullopt, cases);
}

TEST(GraphTools, AnUnparsableGatewayAddressFailsAtOnce) {
  for (const auto& [tool, arguments] :
       {std::pair{"quillbox_graph", R"({"entity":"a"})"},
        std::pair{"quillbox_graph_entry_points", R"({"kind":"Tool"})"}}) {
    // The address cannot be parsed, so the request fails while being built and the tool answers at
    // once.
    EXPECT_EQ(call_tool({"not a url", std::nullopt}, tool, arguments).text,
              "request failed: builder error");
  }
}

}  // namespace
}  // namespace quillbox::test
