/*
 * Builds the server's tool catalogue once per server. Each entry pairs the record that tools/list
 * shows, carrying the input schema of the tool's parameter record, with a shared call function
 * made by the tool's route function. The map is keyed by tool name, and tools/call looks the call
 * function up there by the name the client sends.
 */
#include "server/tool_catalog.h"

#include "params/param_records.h"
#include "params/schema_cache.h"
#include "server/tool_routes.h"

namespace quillbox {
namespace {

// P picks the schema, and the route function is called only here. Every copy of the entry then
// shares one call function through the shared pointer instead of copying the wrapped lambda.
template <class P>
ToolEntry entry(std::string_view name, std::string_view description, ToolCallFn (*route)()) {
  return {Tool{name, description, input_schema_for<P>()},
          std::make_shared<const ToolCallFn>(route())};
}

}  // namespace

ToolCatalog build_tool_catalog() {
  // This order is not the order tools/list shows: the catalogue is an unordered map, and the
  // listing walks it in the map's own order.
  const ToolEntry entries[] = {
      entry<IngestParams>("quillbox_ingest",
                          "Push a piece of knowledge into Quillbox for future recall",
                          route_ingest),
      entry<RecallParams>("quillbox_recall",
                          "Recall relevant context from the Quillbox knowledge base", route_recall),
      entry<PreflightParams>("quillbox_preflight",
                             "Preflight context oracle: describe your intent and get relevant "
                             "context before starting a task",
                             route_preflight),
      entry<GraphParams>("quillbox_graph",
                         "Explore entity relationships in the Quillbox knowledge graph",
                         route_graph),
      entry<GraphEntryPointsParams>(
          "quillbox_graph_entry_points",
          "List entities by kind in the Quillbox knowledge graph for entry-point discovery",
          route_graph_entry_points),
      entry<SkillUpsertParams>("quillbox_skill_upsert",
                               "Save or update a named skill in the Quillbox skills registry",
                               route_skill_upsert),
      entry<SkillGetParams>("quillbox_skill_get",
                            "Retrieve a named skill from the Quillbox skills registry",
                            route_skill_get),
      entry<SkillListParams>("quillbox_skill_list", "List skills in the Quillbox skills registry",
                             route_skill_list),
      entry<SkillDeleteParams>("quillbox_skill_delete",
                               "Delete a named skill from the Quillbox skills registry",
                               route_skill_delete),
      entry<ForgetParams>("quillbox_forget", "Delete a capsule from the Quillbox knowledge store",
                          route_forget),
      entry<HydrateParams>(
          "quillbox_hydrate",
          "Connect isolated graph nodes to their named peers, filling in graph black spots",
          route_hydrate),
      entry<PkxExportParams>("quillbox_pkx_export",
                             "Fetch a tenant's knowledge base as an PKX-formatted text bundle",
                             route_pkx_export),
      entry<StatusParams>("quillbox_status", "Check gateway health and component status",
                          route_status),
  };
  ToolCatalog catalog;
  // The keys are views of the name literals, which live for the whole program. A repeated name
  // would keep only the later entry.
  for (const auto& e : entries)
    catalog.insert_or_assign(e.tool.name, e);
  return catalog;
}

}  // namespace quillbox
