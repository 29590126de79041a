#include "support/fake_gateway.h"
#include "support/tool_call.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillbox {
namespace {

using testing::Answer;
using testing::BodyEnd;
using testing::call_tool;
using testing::FakeGateway;

const std::string key = "k";

// The request head as curl writes it; a body brings its content type and length.
std::string head(const FakeGateway& gateway, std::string_view method, std::string_view target,
                 std::optional<std::size_t> body_length = std::nullopt) {
  std::string text =
      fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nauthorization: Bearer k\r\n", method,
                  target, gateway.port());
  if (body_length) text += "content-type: application/json\r\n";
  text += "accept: */*\r\n";
  if (body_length) text += fmt::format("Content-Length: {}\r\n", *body_length);
  return text + "\r\n";
}

std::string slug_error(std::string_view label, std::string_view value) {
  return fmt::format("invalid {}: {} — must match ^[a-z0-9][a-z0-9-]{{0,63}}$", label, value);
}

Answer broken(std::uint16_t status) {
  Answer answer(status, "0123456789");
  answer.body_end = BodyEnd::broken;
  return answer;
}

TEST(SkillTools, SendTheirRequestsWithPathQueryAndBody) {
  FakeGateway gateway;
  gateway.set_default(Answer(404));
  const struct {
    std::string tool;
    std::string arguments;
    std::string method;
    std::string target;
    std::string body;
  } cases[] = {
      {"quillbox_skill_get", R"({"name":"deploy"})", "GET", "/api/v1/skills/deploy", ""},
      {"quillbox_skill_get", R"({"name":"0","project":"web-app"})", "GET",
       "/api/v1/skills/0?project=web-app", ""},
      {"quillbox_skill_get", R"({"name":"a--","project":null})", "GET", "/api/v1/skills/a--", ""},
      {"quillbox_skill_list", R"({})", "GET", "/api/v1/skills", ""},
      {"quillbox_skill_list", R"({"project":"web"})", "GET", "/api/v1/skills?project=web", ""},
      {"quillbox_skill_upsert", R"({"name":"deploy","content":"Run it.","project":"web"})", "PUT",
       "/api/v1/skills/deploy", R"({"content":"Run it.","project":"web"})"},
      {"quillbox_skill_upsert", R"({"project":null,"content":"  ","name":"deploy"})", "PUT",
       "/api/v1/skills/deploy", R"({"content":"  ","project":null})"},
      {"quillbox_skill_upsert", R"({"name":"d","content":"say \"é\"\n\ttab"})", "PUT",
       "/api/v1/skills/d", R"({"content":"say \"é\"\n\ttab","project":null})"},
      {"quillbox_skill_delete", R"({"name":"deploy"})", "DELETE", "/api/v1/skills/deploy", ""},
      {"quillbox_skill_delete", R"({"name":"deploy","project":"web"})", "DELETE",
       "/api/v1/skills/deploy?project=web", ""},
  };
  for (const auto& c : cases)
    call_tool({gateway.url(), key}, c.tool, c.arguments);
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const auto& c = cases[i];
    const auto length = c.body.empty() ? std::nullopt : std::optional(c.body.size());
    EXPECT_EQ(requests[i].head, head(gateway, c.method, c.target, length)) << c.arguments;
    EXPECT_EQ(requests[i].body, c.body) << c.arguments;
  }
}

TEST(SkillTools, LeaveTheBearerHeaderOutWithoutAKey) {
  FakeGateway gateway;
  call_tool({gateway.url(), std::nullopt}, "quillbox_skill_list", std::nullopt);
  ASSERT_EQ(gateway.requests().size(), 1u);
  EXPECT_EQ(gateway.requests()[0].head,
            fmt::format("GET /api/v1/skills HTTP/1.1\r\nHost: 127.0.0.1:{}\r\naccept: */*\r\n\r\n",
                        gateway.port()));
}

TEST(SkillTools, AnswerByTheStatusRulesOfEachTool) {
  const std::string get = R"({"name":"deploy"})";
  const std::string upsert = R"({"name":"deploy","content":"c"})";
  const std::string scoped_delete = R"({"name":"deploy","project":"web"})";
  const struct {
    std::string tool;
    std::string arguments;
    Answer reply;
    std::string text;
  } cases[] = {
      {"quillbox_skill_get", get,
       Answer(200, R"({"name":"deploy","scope":"project:web","content":"Run it.\n","x":1})"),
       "<!-- skill: deploy | scope: project:web -->\n\nRun it.\n"},
      {"quillbox_skill_get", get, Answer(200, ""),
       "<!-- skill: deploy | scope: tenant-global -->\n\n"},
      {"quillbox_skill_get", get, Answer(200, R"({"name":"other","scope":7,"content":5})"),
       "<!-- skill: other | scope: tenant-global -->\n\n"},
      {"quillbox_skill_get", get, Answer(200, R"(["deploy"])"),
       "<!-- skill: deploy | scope: tenant-global -->\n\n"},
      {"quillbox_skill_get", get, broken(200), "<!-- skill: deploy | scope: tenant-global -->\n\n"},
      {"quillbox_skill_get", get, Answer(404, R"({"name":"other"})"), "Skill 'deploy' not found."},
      {"quillbox_skill_get", get, Answer(201, "{}"), "gateway returned 201: {}"},
      {"quillbox_skill_get", get, Answer(204), "gateway returned 204: no body"},
      {"quillbox_skill_get", get, Answer(500, "boom\nagain"), "gateway returned 500: boom\nagain"},
      {"quillbox_skill_list", "{}",
       Answer(200,
              R"({"skills":[{"name":"deploy","scope":"project:web","updated_at":"2025-01-01"},)"
              R"({"name":"lint","scope":"tenant-global","updated_at":"2025-02-02"}]})"),
       "| Name | Scope | Updated |\n|------|-------|---------|\n"
       "| deploy | project:web | 2025-01-01 |\n| lint | tenant-global | 2025-02-02 |\n\n"
       "_2 skills (1 project-scoped, 1 tenant-global)._"},
      {"quillbox_skill_list", "{}", Answer(200, R"({"skills":[]})"),
       "No skills found for this scope."},
      {"quillbox_skill_list", "{}", Answer(200, R"([{"name":"x"}])"),
       "No skills found for this scope."},
      {"quillbox_skill_list", "{}", Answer(299, R"({"skills":{"name":"x"}})"),
       "No skills found for this scope."},
      {"quillbox_skill_list", "{}", Answer(204), "No skills found for this scope."},
      {"quillbox_skill_list", "{}", broken(200), "No skills found for this scope."},
      {"quillbox_skill_list", "{}", Answer(404), "gateway returned 404: no body"},
      {"quillbox_skill_list", "{}", broken(500), "gateway returned 500: no body"},
      {"quillbox_skill_upsert", upsert, Answer(201, R"({"name":"other","scope":"project:web"})"),
       "Skill 'deploy' saved (project:web)."},
      {"quillbox_skill_upsert", upsert, Answer(200, R"({"scope":"tenant-global"})"),
       "Skill 'deploy' updated (tenant-global)."},
      {"quillbox_skill_upsert", upsert, Answer(200, "stored"),
       "Skill 'deploy' updated (tenant-global)."},
      {"quillbox_skill_upsert", upsert, Answer(201, R"({"scope":null})"),
       "Skill 'deploy' saved (tenant-global)."},
      {"quillbox_skill_upsert", upsert, Answer(204), "gateway returned 204: no body"},
      {"quillbox_skill_upsert", upsert, Answer(404, "no such tenant"),
       "gateway returned 404: no such tenant"},
      {"quillbox_skill_delete", scoped_delete, Answer(204),
       "Skill 'deploy' deleted (project:web)."},
      {"quillbox_skill_delete", get, Answer(204), "Skill 'deploy' deleted (tenant-global)."},
      {"quillbox_skill_delete", scoped_delete, Answer(404), "Skill 'deploy' not found."},
      {"quillbox_skill_delete", scoped_delete, Answer(200, "{}"), "gateway returned 200: {}"},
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

TEST(SkillTools, FirstFailingCheckAnswersAndNothingIsSent) {
  FakeGateway gateway;
  const std::string long_name(65, 'a');
  const struct {
    std::string tool;
    std::string arguments;
    std::string text;
  } cases[] = {
      {"quillbox_skill_get", R"({"name":""})", slug_error("name", "")},
      {"quillbox_skill_get", R"({"name":"Deploy","project":"Web"})", slug_error("name", "Deploy")},
      {"quillbox_skill_get", R"({"name":"deploy\n"})", slug_error("name", "deploy\n")},
      {"quillbox_skill_get", R"({"name":"deploy","project":""})", slug_error("project", "")},
      {"quillbox_skill_list", R"({"project":"web app"})", slug_error("project", "web app")},
      {"quillbox_skill_list", R"({"project":""})", slug_error("project", "")},
      {"quillbox_skill_upsert", R"({"name":"-x","content":"","project":""})",
       slug_error("name", "-x")},
      {"quillbox_skill_upsert", R"({"name":"x","content":"","project":"wéb"})",
       slug_error("project", "wéb")},
      {"quillbox_skill_upsert", R"({"name":")" + long_name + R"(","content":"c"})",
       slug_error("name", long_name)},
      {"quillbox_skill_upsert", R"({"name":"x","content":"","project":"web"})",
       "invalid content: must not be empty"},
      {"quillbox_skill_delete", R"({"name":"a_b","project":"web"})", slug_error("name", "a_b")},
      {"quillbox_skill_delete", R"({"name":"ab","project":"web."})", slug_error("project", "web.")},
  };
  for (const auto& c : cases) {
    const auto answer = call_tool({gateway.url(), key}, c.tool, c.arguments);
    EXPECT_EQ(answer.text, c.text) << c.arguments;
    EXPECT_FALSE(answer.is_error);
  }
  EXPECT_TRUE(gateway.requests().empty());
}

TEST(SkillTools, DeleteRetriesABusyGatewayOnAConnectionOfItsOwn) {
  FakeGateway gateway;
  gateway.enqueue(Answer(503, "busy"));
  gateway.enqueue(Answer(204));
  const auto answer = call_tool({gateway.url(), key}, "quillbox_skill_delete",
                                R"({"name":"deploy","project":"web"})");
  EXPECT_EQ(answer.text, "Skill 'deploy' deleted (project:web).");
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].head, head(gateway, "DELETE", "/api/v1/skills/deploy?project=web"));
  EXPECT_NE(requests[1].connection, requests[0].connection);
}

TEST(SkillTools, AGatewayThatIsDownGivesTheUnreachableText) {
  const std::string url = testing::closed_port_url();
  const auto answer = call_tool({url, key}, "quillbox_skill_delete", R"({"name":"deploy"})");
  EXPECT_EQ(answer.text,
            "Quillbox gateway unreachable at " + url +
                ". The knowledge base is offline — no context lost, but nothing will be recalled "
                "or ingested. Start it with:\ndocker compose -f deploy/docker-compose.yml up -d");
  EXPECT_FALSE(answer.is_error);
}

}  // namespace
}  // namespace quillbox
