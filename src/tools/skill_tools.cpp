/*
 * Implements the four skills-registry tool handlers. Each one checks its arguments and, on a
 * failed check, answers at once with the check's own text. Otherwise it hands a Gateway call a
 * path, an optional project query or a JSON body, and a callback that turns the gateway's reply
 * into the tool's text. The reply functions map a few statuses to fixed answers and pass every
 * other status to render::gateway_error_message. Reply bodies are read leniently, so missing
 * fields fall back to the requested name, the tenant-global scope or empty content.
 */
#include "tools/skill_tools.h"

#include "json/typed_read.h"
#include "render/gateway_messages.h"
#include "render/render_skill_list.h"
#include "tools/checks.h"
#include "tools/gateway.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <vector>

namespace asio = boost::asio;

namespace quillbox::tools {
namespace {

// The list path, and also the prefix that skill_path puts before each skill name.
constexpr std::string_view skills_path = "/api/v1/skills";
constexpr std::string_view tenant_global = "tenant-global";
// Checked only after the name and project checks, so a bad name is reported before empty content.
constexpr std::string_view empty_content = "invalid content: must not be empty";

// The name has passed the slug check, so it never needs encoding.
std::string skill_path(std::string_view name) { return fmt::format("{}/{}", skills_path, name); }

// Shared by the get and delete answers for a 404; the upsert answer has no 404 case.
std::string not_found(std::string_view name) { return fmt::format("Skill '{}' not found.", name); }

// The name, then the project when given: the first failure decides.
Result<void> check_name_and_project(std::string_view name,
                                    const std::optional<std::string>& project) {
  // The failed Result is returned as it is, so validate_slug's error text reaches the caller
  // unchanged.
  if (auto checked = validate_slug(name, "name"); !checked) return checked;
  if (project) return validate_slug(*project, "project");
  return {};
}

// With no project, no query pair is added. With project "alpha", the single pair is project=alpha.
std::vector<http_client::QueryPair> project_query(const std::optional<std::string>& project) {
  if (!project) return {};
  return {{"project", *project}};
}

// A body that is not JSON reads as null, so every key takes its default.
json::Value parse_or_null(std::string_view body) {
  // A parse failure is not reported to the caller; the answer is built from defaults instead.
  auto parsed = json::parse(body);
  return parsed ? std::move(*parsed) : json::Value();
}

// For the requested name "deploy" and the body {"content":"x"}, the text is "<!-- skill: deploy |
// scope: tenant-global -->" followed by a blank line and then "x".
std::string skill_text(std::string_view requested_name, std::string_view body) {
  const auto skill = parse_or_null(body);
  return fmt::format("<!-- skill: {} | scope: {} -->\n\n{}",
                     json::text_or(json::member(skill, "name"), requested_name),
                     json::text_or(json::member(skill, "scope"), tenant_global),
                     json::text_or(json::member(skill, "content"), ""));
}

std::string skill_list_text(std::string_view body) {
  const auto reply = parse_or_null(body);
  // When "skills" is missing or is not an array, the pointer is null and an empty list is rendered
  // instead.
  const auto* skills = json::as_array(json::member(reply, "skills"));
  if (!skills) return render::render_skill_list({});
  return render::render_skill_list(*skills);
}

// The content is sent exactly as given; the handler has already rejected empty content.
json::Value upsert_body(const params::SkillUpsertParams& params) {
  return {{"content", params.content},
          {"project", params.project ? json::Value(*params.project) : json::Value()}};
}

// A 201 reads "saved" and a 200 reads "updated". For example, a 201 with the body
// {"scope":"project:alpha"} gives "Skill 'x' saved (project:alpha).". Any other status, including
// other 2xx codes, goes to the error message.
std::string upsert_answer(std::string_view name, const GatewayReply& reply) {
  if (reply.status != 200 && reply.status != 201) {
    return render::gateway_error_message(reply.status, reply.body);
  }
  const auto scope = json::text_or(json::member(parse_or_null(reply.body), "scope"), tenant_global);
  return fmt::format("Skill '{}' {} ({}).", name, reply.status == 201 ? "saved" : "updated", scope);
}

// Only a 200 renders the skill. A 404 becomes the not-found text, and every other status becomes
// the gateway's error message.
std::string get_answer(std::string_view name, const GatewayReply& reply) {
  if (reply.status == 200) return skill_text(name, reply.body);
  if (reply.status == 404) return not_found(name);
  return render::gateway_error_message(reply.status, reply.body);
}

// Unlike get, any status that is_success_status accepts renders the list, and there is no separate
// 404 text.
std::string list_answer(const GatewayReply& reply) {
  if (is_success_status(reply.status)) return skill_list_text(reply.body);
  return render::gateway_error_message(reply.status, reply.body);
}

// The scope shown is the one asked for; the gateway's answer never names it.
std::string delete_answer(std::string_view name, const std::optional<std::string>& project,
                          const GatewayReply& reply) {
  // Only a 204 counts as deleted. With the project "alpha" the answer is "Skill 'deploy' deleted
  // (project:alpha).".
  if (reply.status == 204) {
    const std::string scope =
        project ? fmt::format("project:{}", *project) : std::string(tenant_global);
    return fmt::format("Skill '{}' deleted ({}).", name, scope);
  }
  if (reply.status == 404) return not_found(name);
  return render::gateway_error_message(reply.status, reply.body);
}

}  // namespace

// Not a coroutine: it returns the Gateway call's awaitable directly, so `params` is destroyed
// before the request runs. That is why each callback captures copies of the values it needs.
asio::awaitable<ToolText> handle_skill_upsert(const Gateway& gateway,
                                              params::SkillUpsertParams params) {
  if (auto checked = check_name_and_project(params.name, params.project); !checked) {
    return answer_at_once(checked.error());
  }
  if (params.content.empty()) return answer_at_once(std::string(empty_content));
  return gateway.put_json(
      skill_path(params.name), upsert_body(params),
      [name = params.name](const GatewayReply& reply) { return upsert_answer(name, reply); });
}

asio::awaitable<ToolText> handle_skill_get(const Gateway& gateway, params::SkillGetParams params) {
  if (auto checked = check_name_and_project(params.name, params.project); !checked) {
    return answer_at_once(checked.error());
  }
  return gateway.get(
      skill_path(params.name), project_query(params.project),
      [name = params.name](const GatewayReply& reply) { return get_answer(name, reply); });
}

asio::awaitable<ToolText> handle_skill_list(const Gateway& gateway,
                                            params::SkillListParams params) {
  // List takes no name, so only a given project is checked.
  if (params.project) {
    if (auto checked = validate_slug(*params.project, "project"); !checked) {
      return answer_at_once(checked.error());
    }
  }
  // list_answer needs nothing from the params, so the plain function is passed without a capture.
  return gateway.get(skills_path, project_query(params.project), list_answer);
}

asio::awaitable<ToolText> handle_skill_delete(const Gateway& gateway,
                                              params::SkillDeleteParams params) {
  if (auto checked = check_name_and_project(params.name, params.project); !checked) {
    return answer_at_once(checked.error());
  }
  return gateway.del(skill_path(params.name), project_query(params.project),
                     [name = params.name, project = params.project](const GatewayReply& reply) {
                       return delete_answer(name, project, reply);
                     });
}

}  // namespace quillbox::tools
