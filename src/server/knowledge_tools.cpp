/*
 * Handles the ingest, recall and preflight tools, each of which POSTs a JSON body through
 * post_json. Each handler first checks its numeric arguments and returns the check's text, without
 * a gateway call, when one fails. It then builds the body, sends it and turns the reply into text.
 * Ingest passes a success body through unchanged, while recall and preflight hand the raw status
 * and body to their renderers, which apply their own status windows.
 */
#include "server/knowledge_tools.h"

#include "gateway/request.h"
#include "server/checks.h"
#include "render/gateway_messages.h"
#include "server/recall_body.h"
#include "render/render_recall.h"
#include "server/gateway_call.h"
#include "server/tool_server.h"

namespace asio = boost::asio;

namespace quillbox {
namespace {

constexpr std::string_view ingest_path = "/api/v1/capsules";
constexpr std::string_view recall_path = "/api/v1/recall";
constexpr std::string_view preflight_path = "/api/v1/preflight";

// The body object lives for the whole call; every attempt writes it out afresh.
asio::awaitable<std::variant<GatewayReply, std::string>>
post_json(const ToolServer& server, std::string_view path, const json::Value& body) {
  // path is captured by value and body by reference, so the caller must keep body alive across the
  // co_await.
  co_return co_await call_gateway(server.gateway_url, [&server, path, &body] {
    auto request = gateway::start_request(server.http_client, gateway::Method::post,
                                          gateway::request_address(server.gateway_url, path));
    request = gateway::apply_api_key(std::move(request), server.api_key);
    return gateway::with_json_body(std::move(request), body);
  });
}

json::Value ingest_body(IngestParams params) {
  // "source" is always "mcp", and "supersedes" is added only when given.
  json::Value body = {
      {"content", std::move(params.content)}, {"kind", std::move(params.kind)}, {"source", "mcp"}};
  if (params.supersedes) body["supersedes"] = std::move(*params.supersedes);
  return body;
}

json::Value preflight_body(PreflightParams params) {
  // Each optional member is left out entirely when absent rather than sent as null.
  json::Value body = {{"intent", std::move(params.intent)}};
  if (params.project) body["project"] = std::move(*params.project);
  if (params.token_budget) body["token_budget"] = *params.token_budget;
  if (params.graph_depth) body["graph_depth"] = *params.graph_depth;
  return body;
}

// The preflight depth has the graph tool's range and text, but an absent one stays absent.
Checked<void> check_preflight(const PreflightParams& params) {
  if (params.token_budget) {
    // The budget is checked before the depth, so when both are bad only the budget text is
    // returned.
    if (auto budget = validate_token_budget(*params.token_budget); !budget.ok()) {
      return Checked<void>::reject(budget.error());
    }
  }
  if (params.graph_depth) {
    // resolve_depth is given only a present depth, so no default depth ever reaches the body.
    if (auto depth = resolve_depth(params.graph_depth); !depth.ok()) {
      return Checked<void>::reject(depth.error());
    }
  }
  return Checked<void>::accept();
}

}  // namespace

asio::awaitable<std::string> handle_ingest(const ToolServer& server, IngestParams params) {
  const json::Value body = ingest_body(std::move(params));
  auto called = co_await post_json(server, ingest_path, body);
  if (auto* text = std::get_if<std::string>(&called)) co_return std::move(*text);
  auto& reply = std::get<GatewayReply>(called);
  // The gateway's own answer is passed on as it came.
  if (is_success_status(reply.status)) co_return std::move(reply.body);
  co_return gateway_error_message(reply.status, reply.body);
}

asio::awaitable<std::string> handle_recall(const ToolServer& server, RecallParams params) {
  // Only the budget is checked here; the query and top_k go to recall_request_body as given.
  if (params.token_budget) {
    if (auto budget = validate_token_budget(*params.token_budget); !budget.ok()) {
      co_return budget.error();
    }
  }
  const json::Value body = recall_request_body(params.query, params.top_k, params.token_budget);
  auto called = co_await post_json(server, recall_path, body);
  if (auto* text = std::get_if<std::string>(&called)) co_return std::move(*text);
  const auto& reply = std::get<GatewayReply>(called);
  // The status is not checked here because render_recall turns error statuses into their error
  // text itself.
  co_return render_recall(reply.status, reply.body);
}

asio::awaitable<std::string> handle_preflight(const ToolServer& server, PreflightParams params) {
  if (auto checked = check_preflight(params); !checked.ok()) co_return checked.error();
  const json::Value body = preflight_body(std::move(params));
  auto called = co_await post_json(server, preflight_path, body);
  if (auto* text = std::get_if<std::string>(&called)) co_return std::move(*text);
  const auto& reply = std::get<GatewayReply>(called);
  co_return render_preflight(reply.status, reply.body);
}

}  // namespace quillbox
