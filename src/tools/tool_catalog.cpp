/*
 * Builds the tool catalogue from a single constexpr table. Each row is generated from a
 * parameter-record type P and a handler: P supplies the input-schema getter, and
 * call_with_record<P, handler> parses the arguments into P, awaits the handler and turns its
 * ToolText into the call's result. build_tool_catalog calls each schema getter once and wraps each
 * call pointer in a shared ToolCallFn. find_tool then searches the result linearly by name.
 */
#include "tools/tool_catalog.h"

#include "params/param_records.h"
#include "params/parse_params.h"
#include "params/schema_cache.h"
#include "tools/gateway.h"
#include "tools/graph_tools.h"
#include "tools/hydrate_tool.h"
#include "tools/knowledge_tools.h"
#include "tools/maintenance_tools.h"
#include "tools/skill_tools.h"
#include "tools/tool_result.h"

#include <algorithm>

namespace quillbox::tools {
namespace {

namespace asio = boost::asio;

// Every handler in the table must have this exact signature, taking the gateway and its own record
// by value; export_without_arguments exists to fit handle_pkx_export to it.
template <class P> using Handler = asio::awaitable<ToolText> (*)(const Gateway&, P);

// Parsing happens on the call's first drive; no handler task exists before the arguments fit.
template <class P, Handler<P> handler>
asio::awaitable<mcp::Outcome> call_with_record(ToolInvocation invocation) {
  // The arguments are moved out of the invocation. On failure the error text is the fixed prefix
  // followed by the parser's own message.
  auto parsed = params::parse_params<P>(std::move(invocation.arguments));
  if (!parsed) {
    co_return mcp::ErrorData{mcp::invalid_params,
                             "failed to deserialize parameters: " + parsed.error()};
  }
  // The invocation is a coroutine parameter, so it lives in this frame. The gateway it refers to
  // must stay alive until the handler finishes.
  ToolText text = co_await handler(invocation.gateway, std::move(parsed).value());
  // into_result is rvalue-qualified, so the text has to be moved.
  co_return std::move(text).into_result();
}

// A well-formed limit is dropped: the export handler takes nothing.
asio::awaitable<ToolText> export_without_arguments(const Gateway&, params::PkxExportParams) {
  // The parsed limit is discarded; the handler's awaitable is returned without wrapping it in
  // another coroutine.
  return handle_pkx_export();
}

// Plain function pointers and string views keep each row a literal type, so the whole table can be
// constexpr.
struct ToolRow {
  std::string_view name;
  std::string_view description;
  // Called only when a catalogue is built, not when it is listed.
  std::shared_ptr<const json::Value> (*input_schema)();
  asio::awaitable<mcp::Outcome> (*call)(ToolInvocation);
};

// The parameter record gives both the input schema and the conversion of the arguments.
template <class P, Handler<P> handler>
constexpr ToolRow row(std::string_view name, std::string_view description) {
  // Each row instantiates its own schema getter and call function for its P and handler.
  return {name, description, params::input_schema_for<P>, call_with_record<P, handler>};
}

// The order of this table is the order in which tools/list shows the tools.
constexpr ToolRow tool_rows[] = {
    row<params::IngestParams, handle_ingest>(
        "quillbox_ingest", "Push a piece of knowledge into Quillbox for future recall"),
    row<params::RecallParams, handle_recall>(
        "quillbox_recall", "Recall relevant context from the Quillbox knowledge base"),
    row<params::PreflightParams, handle_preflight>(
        "quillbox_preflight", "Preflight context oracle: describe your intent and get relevant "
                              "context before starting a task"),
    row<params::GraphParams, handle_graph>(
        "quillbox_graph", "Explore entity relationships in the Quillbox knowledge graph"),
    row<params::GraphEntryPointsParams, handle_graph_entry_points>(
        "quillbox_graph_entry_points",
        "List entities by kind in the Quillbox knowledge graph for entry-point discovery"),
    row<params::SkillUpsertParams, handle_skill_upsert>(
        "quillbox_skill_upsert", "Save or update a named skill in the Quillbox skills registry"),
    row<params::SkillGetParams, handle_skill_get>(
        "quillbox_skill_get", "Retrieve a named skill from the Quillbox skills registry"),
    row<params::SkillListParams, handle_skill_list>("quillbox_skill_list",
                                                    "List skills in the Quillbox skills registry"),
    row<params::SkillDeleteParams, handle_skill_delete>(
        "quillbox_skill_delete", "Delete a named skill from the Quillbox skills registry"),
    row<params::ForgetParams, handle_forget>("quillbox_forget",
                                             "Delete a capsule from the Quillbox knowledge store"),
    row<params::HydrateParams, handle_hydrate>(
        "quillbox_hydrate",
        "Connect isolated graph nodes to their named peers, filling in graph black spots"),
    row<params::PkxExportParams, export_without_arguments>(
        "quillbox_pkx_export", "Fetch a tenant's knowledge base as an PKX-formatted text bundle"),
    row<params::StatusParams, handle_status>("quillbox_status",
                                             "Check gateway health and component status"),
};

}  // namespace

ToolCatalog build_tool_catalog() {
  ToolCatalog catalog;
  catalog.reserve(std::size(tool_rows));
  for (const auto& tool : tool_rows) {
    // The input schema is fetched once per tool for each build, and the shared pointer is then
    // handed out unchanged.
    catalog.push_back({Tool{tool.name, tool.description, tool.input_schema()},
                       std::make_shared<const ToolCallFn>(tool.call)});
  }
  return catalog;
}

const ToolEntry* find_tool(const ToolCatalog& catalog, std::string_view name) {
  // A linear scan in table order; the first entry with an equal name wins.
  const auto found = std::find_if(catalog.begin(), catalog.end(), [name](const ToolEntry& entry) {
    return entry.tool.name == name;
  });
  // A pointer into the vector, valid only while the catalogue is neither changed nor destroyed.
  return found == catalog.end() ? nullptr : &*found;
}

}  // namespace quillbox::tools
