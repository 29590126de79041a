/*
 * Tests of the maintenance tools: quillbox_forget deletes a capsule by id, quillbox_status reads
 * the gateway's readiness, and quillbox_pkx_export answers a fixed text without the gateway. They
 * check the method and percent-encoded path sent, each tool's status rules and rendering, and the
 * retry after a busy answer. They also check the length check on ids, counted in bytes, and the
 * text for a gateway that is down.
 */
#include "support/fake_gateway.h"
#include "support/tool_call.h"
#include "support/tool_test_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quillbox::test {
namespace {

// The exact text export gives for any arguments and any gateway address, as a normal result rather
// than an error.
const std::string export_text =
    "quillbox_pkx_export requires direct database access and is only available on the hosted MCP "
    "server, not in this client build";

TEST(MaintenanceTools, SendTheirRequestsWithTheIdAsOnePathSegment) {
  FakeGateway gateway;
  // Every request is answered 404 so that each call ends quickly; only the requests sent are
  // checked here.
  gateway.set_default(Answer(404));
  const std::string longest(128, 'c');
  // The id becomes one path segment: '/', space, '?', '#', '.' and '%' are all percent-encoded, so
  // ".." cannot climb the path, and each byte of a two-byte character is encoded on its own.
  // Status sends the same GET whatever arguments it is given.
  const struct {
    std::string tool;
    std::string arguments;
    std::string method;
    std::string target;
  } cases[] = {
      {"quillbox_forget", R"({"capsule_id":"c-1"})", "DELETE", "/api/v1/capsules/c-1"},
      {"quillbox_forget", R"({"capsule_id":"a/b c?d#e.f%g"})", "DELETE",
       "/api/v1/capsules/a%2Fb%20c%3Fd%23e%2Ef%25g"},
      {"quillbox_forget", R"({"capsule_id":".."})", "DELETE", "/api/v1/capsules/%2E%2E"},
      {"quillbox_forget", R"({"capsule_id":")" + longest + R"("})", "DELETE",
       "/api/v1/capsules/" + longest},
      {"quillbox_forget", R"({"capsule_id":")" + repeat_text("é", 64) + R"("})", "DELETE",
       "/api/v1/capsules/" + repeat_text("%C3%A9", 64)},
      {"quillbox_status", R"({})", "GET", "/health/ready"},
      {"quillbox_status", R"({"anything":[1,2]})", "GET", "/health/ready"},
  };
  for (const auto& c : cases)
    call_tool({gateway.url(), test_key}, c.tool, c.arguments);
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].head, request_head(gateway, cases[i].method, cases[i].target))
        << cases[i].arguments;
    EXPECT_EQ(requests[i].body, "");
  }
}

// Forget reads 200 and 204 as deleted whatever the body, even an unreadable one, and 404 as not
// found; any other status, 201 and 202 included, is quoted. Status renders any body that parses as
// a health report, whatever the status, with ✓ for ready and ✗ for degraded or starting. Each
// check gets a table row, with its error in parentheses, and an empty check list gets its own
// line. A body that does not parse is quoted with its status.
TEST(MaintenanceTools, AnswerByTheStatusRulesOfEachTool) {
  const std::string forget = R"({"capsule_id":"c-1"})";
  const std::string health = R"({"status":"degraded","checks":[{"name":"db","status":"up"},)"
                             R"({"name":"graph","status":"down","error":"timeout"}]})";
  const std::string health_text =
      "✗ Gateway status: **degraded**\n\n| Component | Status |\n|-----------|--------|\n"
      "| db | ✓ up |\n| graph | ✗ down (timeout) |";
  const ReplyCase cases[] = {
      {"quillbox_forget", forget, Answer(200, "{}"), "Capsule deleted successfully."},
      {"quillbox_forget", forget, Answer(204), "Capsule deleted successfully."},
      {"quillbox_forget", forget, broken_answer(200), "Capsule deleted successfully."},
      {"quillbox_forget", forget, Answer(404, "gone"), "Capsule not found."},
      {"quillbox_forget", forget, Answer(202, "accepted"), "gateway returned 202: accepted"},
      {"quillbox_forget", forget, Answer(201, "{}"), "gateway returned 201: {}"},
      {"quillbox_forget", forget, Answer(500), "gateway returned 500: no body"},
      {"quillbox_forget", forget, broken_answer(400), "gateway returned 400: no body"},
      {"quillbox_status", "{}", Answer(200, R"({"status":"ready","checks":[]})"),
       "✓ Gateway status: **ready**\n  No dependency checks reported."},
      {"quillbox_status", "{}", Answer(500, health), health_text},
      {"quillbox_status", "{}", Answer(404, R"({"status":"ready"})"),
       "✓ Gateway status: **ready**"},
      {"quillbox_status", "{}", Answer(200, "ok"), "gateway returned 200: ok"},
      {"quillbox_status", "{}", Answer(200), "gateway returned 200: no body"},
      {"quillbox_status", "{}", broken_answer(200), "gateway returned 200: no body"},
  };
  for (const auto& c : cases)
    expect_reply_answer(test_key, c);
}

// Both tools try again after a 503 and report the second answer, even when it is another 503 whose
// body still renders as a report.
TEST(MaintenanceTools, JudgeTheSecondAnswerAfterABusyGateway) {
  const std::string health = R"({"status":"starting","checks":[{"name":"db","status":"down"}]})";
  const struct {
    std::string tool;
    std::string arguments;
    Answer first;
    Answer second;
    std::string text;
  } cases[] = {
      {"quillbox_forget", R"({"capsule_id":"c-1"})", Answer(503, "busy"), Answer(204),
       "Capsule deleted successfully."},
      {"quillbox_status", "{}", Answer(503, health), Answer(503, health),
       "✗ Gateway status: **starting**\n\n| Component | Status |\n|-----------|--------|\n"
       "| db | ✗ down |"},
  };
  for (const auto& c : cases) {
    FakeGateway gateway;
    gateway.enqueue(c.first);
    gateway.enqueue(c.second);
    const auto answer = call_tool({gateway.url(), test_key}, c.tool, c.arguments);
    EXPECT_EQ(answer.text, c.text) << c.tool;
    const auto requests = gateway.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].head, requests[0].head);
    // connection identifies the socket each request arrived on.
    if (c.tool == "quillbox_forget") {
      // Every delete attempt goes out on a client, and so a connection, of its own.
      EXPECT_NE(requests[1].connection, requests[0].connection);
    }
  }
}

// The limit counts bytes, though the text says characters: 65 copies of the two-byte é make 130
// bytes and are refused, while 64 copies (128 bytes) are sent in the first test.
TEST(MaintenanceTools, ForgetChecksTheIdLengthInBytesAndSendsNothingWhenItFails) {
  const std::string text = "invalid capsule_id: must be 1 to 128 characters";
  std::vector<CallCase> cases;
  for (const auto& id : {std::string(), std::string(129, 'c'), repeat_text("é", 65)})
    cases.push_back({"quillbox_forget", R"({"capsule_id":")" + id + R"("})", text});
  expect_answers_without_requests(test_key, cases);
}

TEST(MaintenanceTools, ExportAnswersItsFixedTextAtOnceWithoutTheGateway) {
  FakeGateway gateway;
  // Three addresses (a live gateway, a closed port and a string that is not a URL) and four
  // argument shapes, null among them; each call must answer within a second, and the live gateway
  // must see no request.
  for (const auto& url : {gateway.url(), closed_port_url(), std::string("not a url")}) {
    for (const auto* arguments : {"{}", R"({"limit":5})", R"({"limit":5000})", "null"}) {
      const auto start = std::chrono::steady_clock::now();
      const auto answer = call_tool({url, test_key}, "quillbox_pkx_export", arguments);
      EXPECT_EQ(answer.text, export_text) << url << " " << arguments;
      EXPECT_FALSE(answer.is_error);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
  }
  EXPECT_TRUE(gateway.requests().empty());
}

TEST(MaintenanceTools, StatusOfAGatewayThatIsDownGivesTheUnreachableText) {
  // Status is called with no arguments at all, since it needs none.
  expect_unreachable_answer(closed_port_url(), "quillbox_status", std::nullopt);
}

}  // namespace
}  // namespace quillbox::test
