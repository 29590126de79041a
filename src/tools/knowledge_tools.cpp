/*
 * Implements ingest, recall and preflight. Ingest and preflight build a JSON value from their
 * parameters and send it through post_json. Recall writes its body as text with
 * recall_request_body and sends it through post_json_text. Token budget and depth are checked
 * before anything is sent, and a failing check answers at once without a request. Replies go to
 * the renderers, except that ingest passes a success body through as it came.
 */
#include "tools/knowledge_tools.h"

#include "render/gateway_messages.h"
#include "render/render_recall.h"
#include "tools/checks.h"
#include "tools/gateway.h"
#include "tools/recall_body.h"

namespace asio = boost::asio;

namespace quillbox::tools {
namespace {

constexpr std::string_view ingest_path = "/api/v1/capsules";
constexpr std::string_view recall_path = "/api/v1/recall";
constexpr std::string_view preflight_path = "/api/v1/preflight";

json::Value ingest_body(params::IngestParams params) {
  // "source" is always "mcp". "supersedes" is added only when it is given.
  json::Value body = {
      {"content", std::move(params.content)}, {"kind", std::move(params.kind)}, {"source", "mcp"}};
  if (params.supersedes) body["supersedes"] = std::move(*params.supersedes);
  return body;
}

// Each optional argument is added only when present, so an absent one is left out of the body
// entirely.
json::Value preflight_body(params::PreflightParams params) {
  json::Value body = {{"intent", std::move(params.intent)}};
  if (params.project) body["project"] = std::move(*params.project);
  if (params.token_budget) body["token_budget"] = *params.token_budget;
  if (params.graph_depth) body["graph_depth"] = *params.graph_depth;
  return body;
}

// The preflight depth has the graph tool's range and text, but an absent one stays absent.
Result<void> check_preflight(const params::PreflightParams& params) {
  // The budget is checked before the depth, so when both are bad only the budget's error is
  // returned.
  if (params.token_budget) {
    if (auto budget = validate_token_budget(*params.token_budget); !budget) {
      return fail(budget.error());
    }
  }
  if (params.graph_depth) {
    if (auto depth = resolve_depth(params.graph_depth); !depth) return fail(depth.error());
  }
  return {};
}

// The gateway's own answer to a success is passed on as it came.
std::string ingest_answer(GatewayReply reply) {
  // The reply is taken by value so that the success body can be moved out without a copy.
  if (is_success_status(reply.status)) return std::move(reply.body);
  return render::gateway_error_message(reply.status, reply.body);
}

std::string recall_answer(const GatewayReply& reply) {
  return render::render_recall(reply.status, reply.body);
}

std::string preflight_answer(const GatewayReply& reply) {
  return render::render_preflight(reply.status, reply.body);
}

}  // namespace

asio::awaitable<ToolText> handle_ingest(const Gateway& gateway, params::IngestParams params) {
  return gateway.post_json(ingest_path, ingest_body(std::move(params)), ingest_answer);
}

asio::awaitable<ToolText> handle_recall(const Gateway& gateway, params::RecallParams params) {
  // Only the token budget is checked here; top_k is sent as given.
  if (params.token_budget) {
    if (auto budget = validate_token_budget(*params.token_budget); !budget) {
      return answer_at_once(std::move(budget).error());
    }
  }
  return gateway.post_json_text(
      recall_path, recall_request_body(params.query, params.top_k, params.token_budget),
      recall_answer);
}

asio::awaitable<ToolText> handle_preflight(const Gateway& gateway, params::PreflightParams params) {
  // The checks read params before it is moved into the body, so this order must stay.
  if (auto checked = check_preflight(params); !checked) return answer_at_once(checked.error());
  return gateway.post_json(preflight_path, preflight_body(std::move(params)), preflight_answer);
}

}  // namespace quillbox::tools
