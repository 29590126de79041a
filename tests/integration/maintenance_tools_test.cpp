#include "support/fake_gateway.h"
#include "support/tool_call.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quillbox {
namespace {

using testing::Answer;
using testing::BodyEnd;
using testing::call_tool;
using testing::FakeGateway;

const std::string key = "k";
const std::string export_text =
    "quillbox_pkx_export requires direct database access and is only available on the hosted MCP "
    "server, not in this client build";

std::string head(const FakeGateway& gateway, std::string_view method, std::string_view target) {
  return fmt::format(
      "{} {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nauthorization: Bearer k\r\naccept: */*\r\n\r\n",
      method, target, gateway.port());
}

Answer broken(std::uint16_t status) {
  Answer answer(status, "0123456789");
  answer.body_end = BodyEnd::broken;
  return answer;
}

std::string repeat(std::string_view text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i)
    repeated += text;
  return repeated;
}

TEST(MaintenanceTools, SendTheirRequestsWithTheIdAsOnePathSegment) {
  FakeGateway gateway;
  gateway.set_default(Answer(404));
  const std::string longest(128, 'c');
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
      {"quillbox_forget", R"({"capsule_id":")" + repeat("é", 64) + R"("})", "DELETE",
       "/api/v1/capsules/" + repeat("%C3%A9", 64)},
      {"quillbox_status", R"({})", "GET", "/health/ready"},
      {"quillbox_status", R"({"anything":[1,2]})", "GET", "/health/ready"},
  };
  for (const auto& c : cases)
    call_tool({gateway.url(), key}, c.tool, c.arguments);
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].head, head(gateway, cases[i].method, cases[i].target))
        << cases[i].arguments;
    EXPECT_EQ(requests[i].body, "");
  }
}

TEST(MaintenanceTools, AnswerByTheStatusRulesOfEachTool) {
  const std::string forget = R"({"capsule_id":"c-1"})";
  const std::string health = R"({"status":"degraded","checks":[{"name":"db","status":"up"},)"
                             R"({"name":"graph","status":"down","error":"timeout"}]})";
  const std::string health_text =
      "✗ Gateway status: **degraded**\n\n| Component | Status |\n|-----------|--------|\n"
      "| db | ✓ up |\n| graph | ✗ down (timeout) |";
  const struct {
    std::string tool;
    std::string arguments;
    Answer reply;
    std::string text;
  } cases[] = {
      {"quillbox_forget", forget, Answer(200, "{}"), "Capsule deleted successfully."},
      {"quillbox_forget", forget, Answer(204), "Capsule deleted successfully."},
      {"quillbox_forget", forget, broken(200), "Capsule deleted successfully."},
      {"quillbox_forget", forget, Answer(404, "gone"), "Capsule not found."},
      {"quillbox_forget", forget, Answer(202, "accepted"), "gateway returned 202: accepted"},
      {"quillbox_forget", forget, Answer(201, "{}"), "gateway returned 201: {}"},
      {"quillbox_forget", forget, Answer(500), "gateway returned 500: no body"},
      {"quillbox_forget", forget, broken(400), "gateway returned 400: no body"},
      {"quillbox_status", "{}", Answer(200, R"({"status":"ready","checks":[]})"),
       "✓ Gateway status: **ready**\n  No dependency checks reported."},
      {"quillbox_status", "{}", Answer(500, health), health_text},
      {"quillbox_status", "{}", Answer(404, R"({"status":"ready"})"),
       "✓ Gateway status: **ready**"},
      {"quillbox_status", "{}", Answer(200, "ok"), "gateway returned 200: ok"},
      {"quillbox_status", "{}", Answer(200), "gateway returned 200: no body"},
      {"quillbox_status", "{}", broken(200), "gateway returned 200: no body"},
  };
  for (const auto& c : cases) {
    FakeGateway gateway;
    gateway.enqueue(c.reply);
    const auto answer = call_tool({gateway.url(), key}, c.tool, c.arguments);
    EXPECT_EQ(answer.text, c.text) << c.tool << " " << c.reply.status << " " << c.reply.body;
    EXPECT_FALSE(answer.is_error);
    EXPECT_EQ(gateway.requests().size(), 1u);
  }
}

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
    const auto answer = call_tool({gateway.url(), key}, c.tool, c.arguments);
    EXPECT_EQ(answer.text, c.text) << c.tool;
    const auto requests = gateway.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].head, requests[0].head);
    if (c.tool == "quillbox_forget") {
      // Every delete attempt goes out on a client, and so a connection, of its own.
      EXPECT_NE(requests[1].connection, requests[0].connection);
    }
  }
}

TEST(MaintenanceTools, ForgetChecksTheIdLengthInBytesAndSendsNothingWhenItFails) {
  FakeGateway gateway;
  const std::string text = "invalid capsule_id: must be 1 to 128 characters";
  for (const auto& id : {std::string(), std::string(129, 'c'), repeat("é", 65)}) {
    const auto answer =
        call_tool({gateway.url(), key}, "quillbox_forget", R"({"capsule_id":")" + id + R"("})");
    EXPECT_EQ(answer.text, text) << id;
    EXPECT_FALSE(answer.is_error);
  }
  EXPECT_TRUE(gateway.requests().empty());
}

TEST(MaintenanceTools, ExportAnswersItsFixedTextAtOnceWithoutTheGateway) {
  FakeGateway gateway;
  for (const auto& url : {gateway.url(), testing::closed_port_url(), std::string("not a url")}) {
    for (const auto* arguments : {"{}", R"({"limit":5})", R"({"limit":5000})", "null"}) {
      const auto start = std::chrono::steady_clock::now();
      const auto answer = call_tool({url, key}, "quillbox_pkx_export", arguments);
      EXPECT_EQ(answer.text, export_text) << url << " " << arguments;
      EXPECT_FALSE(answer.is_error);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
  }
  EXPECT_TRUE(gateway.requests().empty());
}

TEST(MaintenanceTools, StatusOfAGatewayThatIsDownGivesTheUnreachableText) {
  const std::string url = testing::closed_port_url();
  const auto answer = call_tool({url, key}, "quillbox_status", std::nullopt);
  EXPECT_EQ(answer.text,
            "Quillbox gateway unreachable at " + url +
                ". The knowledge base is offline — no context lost, but nothing will be recalled "
                "or ingested. Start it with:\ndocker compose -f deploy/docker-compose.yml up -d");
  EXPECT_FALSE(answer.is_error);
}

}  // namespace
}  // namespace quillbox
