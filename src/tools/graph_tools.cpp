/*
 * Implements the two graph tools. Each handler checks its arguments locally and answers at once
 * with the error text when a check fails. Otherwise it builds a query list and hands the path, the
 * query and an answer function to the gateway's get. The answer function turns the GatewayReply
 * into the tool's text. The neighbours answer renders any success status as a graph and singles
 * out a 400 that names a bad entity id. The entry-points answer renders only an exact 200 and
 * turns a 503 into the graph-disabled text. Every other status gets the shared gateway error
 * message.
 */
#include "tools/graph_tools.h"

#include "json/dispose.h"
#include "json/typed_read.h"
#include "render/gateway_messages.h"
#include "render/render_entry_points.h"
#include "render/render_graph.h"
#include "tools/checks.h"
#include "tools/gateway.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <span>

namespace asio = boost::asio;

namespace quillbox::tools {
namespace {

constexpr std::string_view neighbors_path = "/api/v1/graph/neighbors";
constexpr std::string_view entry_points_path = "/api/v1/graph/entry-points";

// Answered before any request is made, when neither argument is given.
constexpr std::string_view missing_entity_text =
    "Either entity (name) or entity_id (UUID) is required.";
// Searched for in the raw body of a 400 answer: the gateway names the fault this way.
constexpr std::string_view invalid_entity_id_marker = "invalid_entity_id";
constexpr std::string_view invalid_entity_id_text = "Invalid entity_id format — must be a UUID.";
// A fmt format string whose two placeholders are filled with the bounds of limit_range.
constexpr std::string_view invalid_limit_text = "invalid limit: must be between {} and {}";
constexpr std::string_view graph_disabled_text =
    "The graph feature is not enabled on this gateway.";

// In the order that the invalid kind text lists them.
constexpr std::array<std::string_view, 15> node_kinds = {
    "Capsule", "Chunk", "Commit",   "Concept",   "Crate", "Decision", "Endpoint", "Entity",
    "Error",   "File",  "Function", "Migration", "Test",  "Tool",     "Trait"};

constexpr std::uint32_t default_limit = 20;
// Taken from the range the parameter record declares for "limit", so this check and that record
// share their bounds.
constexpr params::Range limit_range = params::range_of<params::GraphEntryPointsParams>("limit");

// The match is exact and case-sensitive, so "capsule" fails. The error names the rejected kind and
// lists all 15 kinds, joined by ", ".
Result<void> check_kind(std::string_view kind) {
  if (std::find(node_kinds.begin(), node_kinds.end(), kind) != node_kinds.end()) return {};
  return fail(
      fmt::format("invalid kind: {} — must be one of: {}", kind, fmt::join(node_kinds, ", ")));
}

// An absent limit becomes 20. An out-of-range limit fails with a text that names both bounds but
// not the value given.
Result<std::uint32_t> resolve_limit(std::optional<std::uint32_t> limit) {
  if (!limit) return default_limit;
  if (!limit_range.contains(*limit)) {
    return fail(fmt::format(invalid_limit_text, limit_range.min, limit_range.max));
  }
  return *limit;
}

// "depth", then "entity_id" when given, otherwise "entity" when given. A given empty text is
// still sent.
std::vector<http_client::QueryPair> neighbors_query(std::uint32_t depth,
                                                    const std::optional<std::string>& entity,
                                                    const std::optional<std::string>& entity_id) {
  std::vector<http_client::QueryPair> pairs{{"depth", std::to_string(depth)}};
  // When both entity_id and entity are given, only entity_id is sent.
  if (entity_id) {
    pairs.push_back({"entity_id", *entity_id});
  } else if (entity) {
    pairs.push_back({"entity", *entity});
  }
  return pairs;
}

// "kind", "limit", then "query" only when it is not empty.
std::vector<http_client::QueryPair> entry_points_query(std::string_view kind, std::uint32_t limit,
                                                       std::string_view query) {
  std::vector<http_client::QueryPair> pairs{{"kind", std::string(kind)},
                                            {"limit", std::to_string(limit)}};
  if (!query.empty()) pairs.push_back({"query", std::string(query)});
  return pairs;
}

std::string graph_answer(const GatewayReply& reply) {
  // Success is checked first, so a 2xx body that happens to contain the marker is still rendered
  // as a graph.
  if (is_success_status(reply.status)) return render::render_graph(reply.body);
  // The marker may sit anywhere in the body, so any 400 text containing it gives the fixed
  // invalid-id answer.
  if (reply.status == 400 && reply.body.find(invalid_entity_id_marker) != std::string::npos) {
    return std::string(invalid_entity_id_text);
  }
  return render::gateway_error_message(reply.status, reply.body);
}

// Only an exact 200 is rendered; an answer without a usable "entities" array lists nothing.
std::string entry_points_answer(const GatewayReply& reply, std::string_view kind,
                                std::string_view query) {
  // Any other 2xx status, such as 201, falls through to the error message.
  if (reply.status == 200) {
    auto root = json::parse(reply.body);
    // A body that does not parse gives an empty listing, not an error.
    if (!root) return render::render_entry_points(kind, {}, query);
    // The parsed tree is released when this scope ends. The span handed to the renderer points
    // into that tree, and it is used within each return expression, before the release runs.
    const json::DisposeAtExit disposal(*root);
    const auto* entities = json::as_array(json::member(*root, "entities"));
    if (!entities) return render::render_entry_points(kind, {}, query);
    return render::render_entry_points(kind, std::span<const json::Value>(*entities), query);
  }
  if (reply.status == 503) return std::string(graph_disabled_text);
  return render::gateway_error_message(reply.status, reply.body);
}

}  // namespace

asio::awaitable<ToolText> handle_graph(const Gateway& gateway, params::GraphParams params) {
  // Depth is checked before the entity arguments, so a bad depth is reported even when both entity
  // arguments are missing.
  const auto depth = resolve_depth(params.depth);
  if (!depth) return answer_at_once(depth.error());
  if (!params.entity && !params.entity_id) return answer_at_once(std::string(missing_entity_text));
  return gateway.get(neighbors_path, neighbors_query(*depth, params.entity, params.entity_id),
                     graph_answer);
}

asio::awaitable<ToolText> handle_graph_entry_points(const Gateway& gateway,
                                                    params::GraphEntryPointsParams params) {
  // Kind is checked before limit, so only the first failing check is reported.
  if (auto kind = check_kind(params.kind); !kind) return answer_at_once(kind.error());
  const auto limit = resolve_limit(params.limit);
  if (!limit) return answer_at_once(limit.error());
  // An absent query becomes "", which entry_points_query leaves out, so an absent query and an
  // empty one send the same request.
  const std::string query = params.query.value_or("");
  return gateway.get(entry_points_path, entry_points_query(params.kind, *limit, query),
                     [kind = params.kind, query](const GatewayReply& reply) {
                       return entry_points_answer(reply, kind, query);
                     });
}

}  // namespace quillbox::tools
