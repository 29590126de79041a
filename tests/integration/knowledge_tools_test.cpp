/*
 * Tests of the three knowledge tools, quillbox_ingest, quillbox_recall and quillbox_preflight,
 * each of which sends one JSON POST to the gateway. They check the body each tool builds from its
 * arguments, how each tool's status rules and rendering turn the reply into text, and that range
 * checks answer before anything is sent. They also check that a busy answer is retried with an
 * identical request, and the texts for an unparsable or unreachable gateway address.
 */
#include "support/fake_gateway.h"
#include "support/tool_call.h"
#include "support/tool_test_helpers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quillbox::test {
namespace {

// The expected bodies have their keys in sorted order whatever order the arguments used. Ingest
// adds source "mcp" and recall defaults top_k to 10. Null optional fields are dropped, while empty
// strings, empty arrays and duplicate ids are kept as given. Preflight adds no token_budget when
// none is given, and top_k passes 0 and 4294967295 unchecked.
TEST(KnowledgeTools, SendOneJsonPostWithTheBearerHeader) {
  FakeGateway gateway;
  const struct {
    std::string tool;
    std::string arguments;
    std::string path;
    std::string body;
    std::string answer;  // to the default gateway answer {}
  } cases[] = {
      {"quillbox_ingest", R"({"kind":"note","content":"hello"})", "/api/v1/capsules",
       R"({"content":"hello","kind":"note","source":"mcp"})", "{}"},
      {"quillbox_ingest", R"({"kind":"","content":"","supersedes":[]})", "/api/v1/capsules",
       R"({"content":"","kind":"","source":"mcp","supersedes":[]})", "{}"},
      {"quillbox_ingest", R"({"kind":"note","content":"x","supersedes":null})", "/api/v1/capsules",
       R"({"content":"x","kind":"note","source":"mcp"})", "{}"},
      {"quillbox_ingest", R"({"kind":"diff","content":"a\nb","supersedes":["c2","c1","c2",""]})",
       "/api/v1/capsules",
       R"({"content":"a\nb","kind":"diff","source":"mcp","supersedes":["c2","c1","c2",""]})", "{}"},
      {"quillbox_recall", R"({"query":"q"})", "/api/v1/recall", R"({"query":"q","top_k":10})",
       "{}"},
      {"quillbox_recall", R"({"query":"","top_k":0,"token_budget":128})", "/api/v1/recall",
       R"({"query":"","token_budget":128,"top_k":0})", "{}"},
      {"quillbox_recall", R"({"query":"é","token_budget":16384,"top_k":4294967295})",
       "/api/v1/recall", R"({"query":"é","token_budget":16384,"top_k":4294967295})", "{}"},
      {"quillbox_preflight", R"({"intent":"fix auth"})", "/api/v1/preflight",
       R"({"intent":"fix auth"})", "No relevant context found."},
      {"quillbox_preflight", R"({"intent":"i","project":""})", "/api/v1/preflight",
       R"({"intent":"i","project":""})", "No relevant context found."},
      {"quillbox_preflight",
       R"({"token_budget":16384,"project":"Web/App","intent":"i","graph_depth":1})",
       "/api/v1/preflight",
       R"({"graph_depth":1,"intent":"i","project":"Web/App","token_budget":16384})",
       "No relevant context found."},
      {"quillbox_preflight", R"({"intent":"i","graph_depth":5,"token_budget":128})",
       "/api/v1/preflight", R"({"graph_depth":5,"intent":"i","token_budget":128})",
       "No relevant context found."},
  };
  for (const auto& c : cases) {
    // One gateway serves every case: ingest and recall pass its default answer {} through, while
    // preflight renders it as "No relevant context found.".
    const auto answer = call_tool({gateway.url(), test_key}, c.tool, c.arguments);
    EXPECT_EQ(answer.text, c.answer) << c.arguments;
    EXPECT_FALSE(answer.is_error);
  }
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // request_head builds the expected head from the method, path and body length, so a body that
    // is off by one byte fails here as well.
    EXPECT_EQ(requests[i].head, request_head(gateway, "POST", cases[i].path, cases[i].body.size()));
    EXPECT_EQ(requests[i].body, cases[i].body);
  }
}

// Ingest returns any 2xx body as it is, replacing bytes that are not UTF-8 with U+FFFD even when
// Content-Type names another charset. Recall returns a 304 as empty text and renders a JSON reply
// as its brief plus a hit count. Preflight renders its sections and matched entities. Failures
// quote the status, with "no body" for an empty or unreadable body, while an unreadable 2xx body
// reads "no body" alone.
TEST(KnowledgeTools, AnswerByTheStatusRulesOfEachTool) {
  const struct {
    std::string tool;
    Answer reply;
    std::string text;
  } cases[] = {
      {"quillbox_ingest", Answer(201, R"({"id":"c-1","status":"stored"})"),
       R"({"id":"c-1","status":"stored"})"},
      {"quillbox_ingest", Answer(299, "stored\n"), "stored\n"},
      {"quillbox_ingest", Answer(200, ""), ""},
      {"quillbox_ingest",
       Answer(200, "caf\xE9", {{"Content-Type", "text/plain; charset=iso-8859-1"}}),
       "caf\xEF\xBF\xBD"},
      {"quillbox_ingest", broken_answer(202), "no body"},
      {"quillbox_ingest", Answer(304, ""), "gateway returned 304: no body"},
      {"quillbox_ingest", Answer(404, "not here\nat all"),
       "gateway returned 404: not here\nat all"},
      {"quillbox_ingest", Answer(500, ""), "gateway returned 500: no body"},
      {"quillbox_recall", Answer(200, "plain text"), "plain text"},
      {"quillbox_recall", Answer(200, R"({"brief":"B","hits":3})"),
       "B\n\n---\n_Recall returned 3 hits._"},
      {"quillbox_recall", Answer(304, ""), ""},
      {"quillbox_recall", broken_answer(200), "no body"},
      {"quillbox_recall", Answer(400, "oops"), "gateway returned 400: oops"},
      {"quillbox_preflight",
       Answer(200, R"({"hits":2,"brief":"B","sections":{"direct":[1],"neighboring":[2,3]},)"
                   R"("graph_context":{"entities_matched":[{"name":"Auth","kind":"Concept"}]}})"),
       "B\n\n---\n_Direct: 1 hits. Neighbouring: 2 hits via 1 entities._\n\n"
       "**Graph neighbours from:** Auth (Concept)"},
      {"quillbox_preflight", broken_answer(201), "no body"},
      {"quillbox_preflight", broken_answer(404), "gateway returned 404: no body"},
  };
  for (const auto& c : cases) {
    // Each tool gets its smallest valid arguments, so the reply alone decides the text.
    const auto arguments = c.tool == "quillbox_ingest"   ? R"({"kind":"note","content":"c"})"
                           : c.tool == "quillbox_recall" ? R"({"query":"q"})"
                                                         : R"({"intent":"i"})";
    expect_reply_answer(test_key, {c.tool, arguments, c.reply, c.text});
  }
}

TEST(KnowledgeTools, FirstFailingCheckAnswersAndNothingIsSent) {
  // token_budget must lie in 128..16384 and graph_depth in 1..5, both inclusive, and each message
  // repeats the value as it was given.
  const auto budget = [](std::string_view got) {
    return fmt::format(
        "invalid token_budget: value must be between 128 and 16384 inclusive, got {}", got);
  };
  const auto depth = [](std::string_view got) {
    return fmt::format("invalid depth: value must be between 1 and 5 inclusive, got {}", got);
  };
  // The third row has both fields out of range and gets the budget message, so token_budget is
  // checked before graph_depth; 4294967295 gets the same range message as 0.
  const CallCase cases[] = {
      {"quillbox_recall", R"({"query":"q","token_budget":127})", budget("127")},
      {"quillbox_recall", R"({"query":"q","token_budget":16385})", budget("16385")},
      {"quillbox_preflight", R"({"intent":"i","token_budget":100,"graph_depth":9})", budget("100")},
      {"quillbox_preflight", R"({"intent":"i","graph_depth":0})", depth("0")},
      {"quillbox_preflight", R"({"intent":"i","graph_depth":6,"token_budget":4096})", depth("6")},
      {"quillbox_preflight", R"({"intent":"i","graph_depth":4294967295})", depth("4294967295")},
  };
  expect_answers_without_requests(test_key, cases);
}

// The last row shows that argument checks still answer first; every call must finish within a
// second, so a bad address costs no network wait.
TEST(KnowledgeTools, AnUnparsableGatewayAddressFailsAtOnceAfterTheChecks) {
  const CallCase cases[] = {
      {"quillbox_ingest", R"({"kind":"note","content":"c"})", "request failed: builder error"},
      {"quillbox_recall", R"({"query":"q"})", "request failed: builder error"},
      {"quillbox_preflight", R"({"intent":"i"})", "request failed: builder error"},
      {"quillbox_recall", R"({"query":"q","token_budget":1})",
       "invalid token_budget: value must be between 128 and 16384 inclusive, got 1"},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const auto answer = call_tool({"not a url", test_key}, c.tool, c.arguments);
    EXPECT_EQ(answer.text, c.text) << c.tool;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
}

// Each attempt builds its request afresh from the call, which must still hold its body then.
TEST(KnowledgeTools, ARetryAfterABusyGatewaySendsTheSameRequestAgain) {
  const struct {
    std::string tool;
    std::string arguments;
    std::string body;
  } cases[] = {
      {"quillbox_recall", R"({"query":"q","top_k":3})", R"({"query":"q","top_k":3})"},
      {"quillbox_ingest", R"({"kind":"note","content":"c"})",
       R"({"content":"c","kind":"note","source":"mcp"})"},
  };
  for (const auto& c : cases) {
    FakeGateway gateway;
    // A 503 followed by a 200 gives exactly two requests, and both must carry the same head and
    // the full body.
    gateway.enqueue(Answer(503, "busy"));
    gateway.enqueue(Answer(200, "{}"));
    call_tool({gateway.url(), test_key}, c.tool, c.arguments);
    const auto requests = gateway.requests();
    ASSERT_EQ(requests.size(), 2u) << c.tool;
    for (const auto& request : requests) {
      EXPECT_EQ(request.head, requests[0].head) << c.tool;
      EXPECT_EQ(request.body, c.body) << c.tool;
    }
  }
}

TEST(KnowledgeTools, AGatewayThatIsDownGivesTheUnreachableText) {
  expect_unreachable_answer(closed_port_url() + "/", "quillbox_recall", R"({"query":"q"})");
}

}  // namespace
}  // namespace quillbox::test
