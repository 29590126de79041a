/*
 * Checks render_recall and render_preflight, which turn a gateway status and body into tool text,
 * and entity_labels. A status outside 200–399 gives "gateway returned N: " followed by the body,
 * or "no body" when it is empty. Inside that window, recall passes any body that is not a single
 * JSON object through unchanged. Otherwise it shows the brief and a hits footer for an integer
 * count that fits signed 64 bits. Preflight asks for a positive unsigned hit count. It then adds
 * section counts and the labels of matched entities.
 */
#include "render/render_recall.h"

#include "json/typed_read.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quillbox {
namespace {

// Status is a uint16_t, so 0 and 65535 cover its whole range.
struct Case {
  std::uint16_t status;
  std::string body;
  std::string expected;
};

// 199 and 400 are the first codes outside the window on each side; 200, 304 and 399 fall inside
// it.
TEST(RenderRecall, RendersOnlyStatuses200To399) {
  const Case cases[] = {
      {199, "", "gateway returned 199: no body"},
      {400, "", "gateway returned 400: no body"},
      {500, "oops", "gateway returned 500: oops"},
      {0, "x", "gateway returned 0: x"},
      {65535, "x", "gateway returned 65535: x"},
      {200, R"({"brief":"B"})", "B"},
      {304, R"({"brief":"B"})", "B"},
      {399, R"({"brief":"B"})", "B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render::render_recall(c.status, c.body), c.expected) << c.status;
  }
}

// The text "no body" has no special meaning here; at 200 it is passed through like any other text.
TEST(RenderRecall, PassesABodyThatIsNotJsonOrNotAnObjectThroughUnchanged) {
  for (const std::string body :
       {"", "plain text", "{\"brief\":\"B\"} trailing", " [1, 2] ", "no body"}) {
    EXPECT_EQ(render::render_recall(200, body), body);
  }
}

// Hits 0 replaces the brief with "No relevant context found.", and 1 still reads "1 hits".
// Negative values are kept. 3.0, "3" and -0 add no footer, and neither does 2^63, which overflows
// signed 64 bits. With a duplicate key the last one wins, so 1 then 0 counts as 0.
TEST(RenderRecall, AddsAHitsFooterOnlyForAnIntegerCount) {
  const std::string max_i64 = "9223372036854775807";
  const Case cases[] = {
      {200, R"({"brief":"B"})", "B"},
      {200, R"({"brief":"B","hits":0})", "No relevant context found."},
      {200, R"({"brief":"B","hits":3})", "B\n\n---\n_Recall returned 3 hits._"},
      {200, R"({"brief":"B","hits":1})", "B\n\n---\n_Recall returned 1 hits._"},
      {200, R"({"brief":"B","hits":-2})", "B\n\n---\n_Recall returned -2 hits._"},
      {200, R"({"brief":"B","hits":3.0})", "B"},
      {200, R"({"brief":"B","hits":"3"})", "B"},
      {200, R"({"brief":"B","hits":-0})", "B"},
      {200, R"({"brief":"B","hits":9223372036854775808})", "B"},
      {200, R"({"brief":"B","hits":)" + max_i64 + "}",
       "B\n\n---\n_Recall returned " + max_i64 + " hits._"},
      {200, R"({"brief":"B","hits":-9223372036854775808})",
       "B\n\n---\n_Recall returned -9223372036854775808 hits._"},
      {200, R"({"hits":1,"hits":0,"brief":"B"})", "No relevant context found."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render::render_recall(c.status, c.body), c.expected) << c.body;
  }
}

TEST(RenderRecall, UsesTheWholeRawBodyWhenBriefIsNotAText) {
  const Case cases[] = {
      {200, " {\"hits\": 2}\n", " {\"hits\": 2}\n\n\n---\n_Recall returned 2 hits._"},
      {200, R"({"brief":7,"hits":2})",
       "{\"brief\":7,\"hits\":2}\n\n---\n_Recall returned 2 hits._"},
      {200, R"({"brief":"","hits":2})", "\n\n---\n_Recall returned 2 hits._"},
      {200, R"({"brief":"line \"one\"\u2192"})", "line \"one\"\xE2\x86\x92"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render::render_recall(c.status, c.body), c.expected) << c.body;
  }
}

// At 200 an empty body stays empty; only the error path writes "no body".
TEST(RenderPreflight, RendersOnlyStatuses200To399AndPassesNonJsonThrough) {
  const Case cases[] = {
      {199, "", "gateway returned 199: no body"},
      {400, "bad", "gateway returned 400: bad"},
      {200, "", ""},
      {200, "not json", "not json"},
      {304, R"({"hits":1})", "\n\n---\n_Direct: 0 hits. Neighbouring: 0 hits via 0 entities._"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render::render_preflight(c.status, c.body), c.expected) << c.status << c.body;
  }
}

// Unlike recall, a JSON value that is not an object gives the no-context sentence rather than
// passing through.
TEST(RenderPreflight, FindsNothingWithoutAPositiveUnsignedHitCount) {
  for (const std::string body :
       {R"({"brief":"B"})", R"({"brief":"B","hits":0})", R"({"brief":"B","hits":-1})",
        R"({"brief":"B","hits":1.5})", R"({"brief":"B","hits":5.0})", R"({"brief":"B","hits":"5"})",
        "[1]", "7", "\"text\""}) {
    EXPECT_EQ(render::render_preflight(200, body), "No relevant context found.") << body;
  }
}

// Direct and neighbouring hits are the lengths of their arrays; any other type counts 0. "via N
// entities" counts every matched entry, non-objects included. An empty list drops the neighbours
// line. A brief that is not a string shows as nothing here, not as the raw body.
TEST(RenderPreflight, CountsSectionsAndListsMatchedEntities) {
  const Case cases[] = {
      {200,
       R"({"hits":4,"brief":"Brief","sections":{"direct":[1,2],"neighboring":[{},{},{}]},)"
       R"("graph_context":{"entities_matched":[{"name":"Auth","kind":"Concept"},"x"]}})",
       "Brief\n\n---\n_Direct: 2 hits. Neighbouring: 3 hits via 2 entities._\n\n"
       "**Graph neighbours from:** Auth (Concept), ? (?)"},
      {200,
       R"({"hits":1,"brief":5,"sections":{"direct":{"a":1},"neighboring":"x"},)"
       R"("graph_context":{"entities_matched":[]}})",
       "\n\n---\n_Direct: 0 hits. Neighbouring: 0 hits via 0 entities._"},
      {200, R"({"hits":1,"sections":[[1]],"graph_context":[{"name":"A"}]})",
       "\n\n---\n_Direct: 0 hits. Neighbouring: 0 hits via 0 entities._"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render::render_preflight(c.status, c.body), c.expected) << c.body;
  }
}

// Labels keep input order and duplicates. A name or kind that is not a string gives "?", a
// non-object gives "? (?)", and the text is not escaped.
TEST(EntityLabels, GivesNameAndKindOrQuestionMarksInOrder) {
  const auto entities =
      json::parse(R"([{"name":"Auth","kind":"Concept"},{"name":null,"kind":"Function"},3,)"
                  R"({"name":"A|*b*","kind":["x"]},{"name":"Auth","kind":"Concept"}])");
  ASSERT_TRUE(entities);
  EXPECT_EQ(render::entity_labels(*json::as_array(*entities)),
            (std::vector<std::string>{"Auth (Concept)", "? (Function)", "? (?)", "A|*b* (?)",
                                      "Auth (Concept)"}));
  EXPECT_TRUE(render::entity_labels({}).empty());
}

}  // namespace
}  // namespace quillbox
