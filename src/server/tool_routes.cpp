/*
 * Turns each tool's handler into the call function that the catalogue stores. That function parses
 * the call's arguments into the tool's parameter record. A parse failure becomes an invalid_params
 * error carrying the parser's text; otherwise the handler's text is awaited and wrapped as a
 * successful tool result.
 */
#include "server/tool_routes.h"

#include "params/param_records.h"
#include "params/parse_params.h"
#include "server/graph_tools.h"
#include "server/hydrate_tool.h"
#include "server/knowledge_tools.h"
#include "server/maintenance_tools.h"
#include "server/skill_tools.h"
#include "server/tool_result.h"

namespace quillbox {
namespace {

namespace asio = boost::asio;

// The handler is a template argument, not a capture, so the lambda in route holds no state and
// needs nothing kept alive besides the invocation it is given.
template <class P> using Handler = asio::awaitable<std::string> (*)(const ToolServer&, P);

// The handler's task is only created here; it first runs when the dispatch awaits it.
template <class P, Handler<P> handler> ToolCallFn route() {
  return [](ToolInvocation invocation) -> asio::awaitable<mcp::Outcome> {
    // The arguments are moved into the parser, and an absent set is passed on as absent.
    auto parsed = parse_params<P>(std::move(invocation.arguments));
    if (auto* error = std::get_if<std::string>(&parsed)) {
      co_return mcp::ErrorData{mcp::invalid_params, "failed to deserialize parameters: " + *error};
    }
    // Whatever text the handler gives, including its own rejection of an argument, reaches the
    // client as a successful result; only a parse failure becomes an error outcome.
    const std::string text = co_await handler(invocation.server, std::get<P>(std::move(parsed)));
    co_return tool_text_result(text);
  };
}

}  // namespace

ToolCallFn route_ingest() { return route<IngestParams, handle_ingest>(); }
ToolCallFn route_recall() { return route<RecallParams, handle_recall>(); }
ToolCallFn route_preflight() { return route<PreflightParams, handle_preflight>(); }
ToolCallFn route_graph() { return route<GraphParams, handle_graph>(); }
ToolCallFn route_graph_entry_points() {
  return route<GraphEntryPointsParams, handle_graph_entry_points>();
}
ToolCallFn route_skill_upsert() { return route<SkillUpsertParams, handle_skill_upsert>(); }
ToolCallFn route_skill_get() { return route<SkillGetParams, handle_skill_get>(); }
ToolCallFn route_skill_list() { return route<SkillListParams, handle_skill_list>(); }
ToolCallFn route_skill_delete() { return route<SkillDeleteParams, handle_skill_delete>(); }
ToolCallFn route_forget() { return route<ForgetParams, handle_forget>(); }
ToolCallFn route_hydrate() { return route<HydrateParams, handle_hydrate>(); }
ToolCallFn route_status() { return route<StatusParams, handle_status>(); }

// A well-formed limit is dropped: the export handler takes nothing.
ToolCallFn route_pkx_export() {
  return [](ToolInvocation invocation) -> asio::awaitable<mcp::Outcome> {
    auto parsed = parse_params<PkxExportParams>(std::move(invocation.arguments));
    if (auto* error = std::get_if<std::string>(&parsed)) {
      co_return mcp::ErrorData{mcp::invalid_params, "failed to deserialize parameters: " + *error};
    }
    // The parsed record serves only to turn away malformed arguments.
    const std::string text = co_await handle_pkx_export();
    co_return tool_text_result(text);
  };
}

}  // namespace quillbox
