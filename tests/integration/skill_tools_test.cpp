#include "support/fake_gateway.h"
#include "support/tool_call.h"
#include "support/tool_test_helpers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillbox::test {
namespace {

std::string slug_error(std::string_view label, std::string_view value) {
  return fmt::format("invalid {}: {} — must match ^[a-z0-9][a-z0-9-]{{0,63}}$", label, value);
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
    call_tool({gateway.url(), test_key}, c.tool, c.arguments);
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const auto& c = cases[i];
    const auto length = c.body.empty() ? std::nullopt : std::optional(c.body.size());
    EXPECT_EQ(requests[i].head, request_head(gateway, c.method, c.target, length)) << c.arguments;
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
  const ReplyCase cases[] = {
      {"quillbox_skill_get", get,
       Answer(200, R"({"name":"deploy","scope":"project:web","content":"Run it.\n","x":1})"),
       "<!-- skill: deploy | scope: project:web -->\n\nRun it.\n"},
      {"quillbox_skill_get", get, Answer(200, ""),
       "<!-- skill: deploy | scope: tenant-global -->\n\n"},
      {"quillbox_skill_get", get, Answer(200, R"({"name":"other","scope":7,"content":5})"),
       "<!-- skill: other | scope: tenant-global -->\n\n"},
      {"quillbox_skill_get", get, Answer(200, R"(["deploy"])"),
       "<!-- skill: deploy | scope: tenant-global -->\n\n"},
      {"quillbox_skill_get", get, broken_answer(200),
       "<!-- skill: deploy | scope: tenant-global -->\n\n"},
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
      {"quillbox_skill_list", "{}", broken_answer(200), "No skills found for this scope."},
      {"quillbox_skill_list", "{}", Answer(404), "gateway returned 404: no body"},
      {"quillbox_skill_list", "{}", broken_answer(500), "gateway returned 500: no body"},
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
  for (const auto& c : cases)
    expect_reply_answer(test_key, c);
}

TEST(SkillTools, FirstFailingCheckAnswersAndNothingIsSent) {
  const std::string long_name(65, 'a');
  const CallCase cases[] = {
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
  expect_answers_without_requests(test_key, cases);
}

TEST(SkillTools, DeleteRetriesABusyGatewayOnAConnectionOfItsOwn) {
  FakeGateway gateway;
  gateway.enqueue(Answer(503, "busy"));
  gateway.enqueue(Answer(204));
  const auto answer = call_tool({gateway.url(), test_key}, "quillbox_skill_delete",
                                R"({"name":"deploy","project":"web"})");
  EXPECT_EQ(answer.text, "Skill 'deploy' deleted (project:web).");
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].head, request_head(gateway, "DELETE", "/api/v1/skills/deploy?project=web"));
  EXPECT_NE(requests[1].connection, requests[0].connection);
}

TEST(SkillTools, AGatewayThatIsDownGivesTheUnreachableText) {
  expect_unreachable_answer(closed_port_url(), "quillbox_skill_delete", R"({"name":"deploy"})");
}

}  // namespace
}  // namespace quillbox::test
