/*
 * Handles the two graph tools: the neighbourhood of one entity and the entry points of one node
 * kind. Each handler checks its arguments first and, when a check fails, returns the check's text
 * without calling the gateway. It then passes a request builder to call_gateway and turns the
 * reply into text with graph_answer or entry_points_answer. Both requests are GETs built by
 * graph_get, which adds the API key and the query pairs.
 */
#include "server/graph_tools.h"

#include "json/json_read.h"
#include "server/checks.h"
#include "render/gateway_messages.h"
#include "render/render_entry_points.h"
#include "render/render_graph.h"
#include "server/gateway_call.h"
#include "server/tool_server.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <span>

namespace asio = boost::asio;

namespace quillbox {
namespace {

constexpr std::string_view neighbors_path = "/api/v1/graph/neighbors";
constexpr std::string_view entry_points_path = "/api/v1/graph/entry-points";

constexpr std::string_view missing_entity_text =
    "Either entity (name) or entity_id (UUID) is required.";
// Searched for in the raw body of a 400 answer: the gateway names the fault this way.
constexpr std::string_view invalid_entity_id_marker = "invalid_entity_id";
constexpr std::string_view invalid_entity_id_text = "Invalid entity_id format — must be a UUID.";
constexpr std::string_view invalid_limit_text = "invalid limit: must be between 1 and 100";
constexpr std::string_view graph_disabled_text =
    "The graph feature is not enabled on this gateway.";

// In the order that the invalid kind text lists them.
constexpr std::array<std::string_view, 15> node_kinds = {
    "Capsule", "Chunk", "Commit",   "Concept",   "Crate", "Decision", "Endpoint", "Entity",
    "Error",   "File",  "Function", "Migration", "Test",  "Tool",     "Trait"};

constexpr std::uint32_t default_limit = 20;
constexpr std::uint32_t max_limit = 100;

gateway::Request graph_get(const ToolServer& server, std::string_view path,
                           const std::vector<gateway::QueryPair>& pairs) {
  auto request = gateway::start_request(server.http_client, gateway::Method::get,
                                        gateway::request_address(server.gateway_url, path));
  request = gateway::apply_api_key(std::move(request), server.api_key);
  return gateway::with_query(std::move(request), pairs);
}

Checked<void> check_kind(std::string_view kind) {
  // Matching is exact and case-sensitive: "Function" is accepted, while "function" is rejected
  // with a text that lists all fifteen kinds in array order.
  if (std::find(node_kinds.begin(), node_kinds.end(), kind) != node_kinds.end()) {
    return Checked<void>::accept();
  }
  return Checked<void>::reject(
      fmt::format("invalid kind: {} — must be one of: {}", kind, fmt::join(node_kinds, ", ")));
}

Checked<std::uint32_t> resolve_limit(std::optional<std::uint32_t> limit) {
  if (!limit) return Checked<std::uint32_t>::accept(default_limit);
  // The value is unsigned, so only 0 falls below the range. An absent limit gives 20, 100 is
  // accepted and 101 is rejected.
  if (*limit < 1 || *limit > max_limit) {
    return Checked<std::uint32_t>::reject(std::string(invalid_limit_text));
  }
  return Checked<std::uint32_t>::accept(*limit);
}

std::string graph_answer(const GatewayReply& reply) {
  // Any 2xx is rendered here, unlike the entry points answer, which needs an exact 200.
  if (is_success_status(reply.status)) return render_graph(reply.body);
  // The marker is matched anywhere in the raw body, so only a 400 whose body contains it gets the
  // UUID text; other 400s fall through to the generic error.
  if (reply.status == 400 && reply.body.find(invalid_entity_id_marker) != std::string::npos) {
    return std::string(invalid_entity_id_text);
  }
  return gateway_error_message(reply.status, reply.body);
}

// Only an exact 200 is rendered; an answer without a usable "entities" array lists nothing.
std::string entry_points_answer(const GatewayReply& reply, std::string_view kind,
                                std::string_view query) {
  if (reply.status == 200) {
    const auto root = json::parse(reply.body);
    const auto* entities = root ? json::as_array(json::member(*root, "entities")) : nullptr;
    // A body that is not JSON, or that lacks an "entities" array, renders as an empty list rather
    // than as an error.
    if (!entities) return render_entry_points(kind, {}, query);
    return render_entry_points(kind, std::span<const json::Value>(*entities), query);
  }
  // A 503 is read as the graph feature being switched off.
  if (reply.status == 503) return std::string(graph_disabled_text);
  return gateway_error_message(reply.status, reply.body);
}

}  // namespace

gateway::Request graph_neighbors_request(const ToolServer& server, std::uint32_t depth,
                                         const std::optional<std::string>& entity,
                                         const std::optional<std::string>& entity_id) {
  std::vector<gateway::QueryPair> pairs{{"depth", std::to_string(depth)}};
  // entity_id takes precedence when both are given, so entity is then never sent.
  if (entity_id) {
    pairs.push_back({"entity_id", *entity_id});
  } else if (entity) {
    pairs.push_back({"entity", *entity});
  }
  return graph_get(server, neighbors_path, pairs);
}

gateway::Request entry_points_request(const ToolServer& server, std::string_view kind,
                                      std::uint32_t limit, std::string_view query) {
  std::vector<gateway::QueryPair> pairs{{"kind", std::string(kind)},
                                        {"limit", std::to_string(limit)}};
  if (!query.empty()) pairs.push_back({"query", std::string(query)});
  return graph_get(server, entry_points_path, pairs);
}

asio::awaitable<std::string> handle_graph(const ToolServer& server, GraphParams params) {
  // The depth is checked before the entity, so a bad depth is reported even when no entity was
  // given either.
  const auto depth = resolve_depth(params.depth);
  if (!depth.ok()) co_return depth.error();
  if (!params.entity && !params.entity_id) co_return std::string(missing_entity_text);
  const std::uint32_t resolved = depth.value();
  // The builder captures params by reference; params lives in the coroutine frame for the whole
  // call, including every attempt.
  auto called = co_await call_gateway(server.gateway_url, [&server, resolved, &params] {
    return graph_neighbors_request(server, resolved, params.entity, params.entity_id);
  });
  if (auto* text = std::get_if<std::string>(&called)) co_return std::move(*text);
  co_return graph_answer(std::get<GatewayReply>(called));
}

asio::awaitable<std::string> handle_graph_entry_points(const ToolServer& server,
                                                       GraphEntryPointsParams params) {
  if (auto kind = check_kind(params.kind); !kind.ok()) co_return kind.error();
  const auto limit = resolve_limit(params.limit);
  if (!limit.ok()) co_return limit.error();
  const std::uint32_t resolved = limit.value();
  // An absent query becomes empty, which entry_points_request leaves out of the query string; the
  // same text is passed to the renderer.
  const std::string query = params.query.value_or("");
  auto called = co_await call_gateway(server.gateway_url, [&server, &params, resolved, &query] {
    return entry_points_request(server, params.kind, resolved, query);
  });
  if (auto* text = std::get_if<std::string>(&called)) co_return std::move(*text);
  co_return entry_points_answer(std::get<GatewayReply>(called), params.kind, query);
}

}  // namespace quillbox
