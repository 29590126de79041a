#pragma once
// The call functions of the thirteen tools: each turns a call's arguments into its tool's
// parameter record and runs the tool's handler, or answers -32602 when they do not fit.

#include "server/tool_catalog.h"

namespace quillbox {

ToolCallFn route_ingest();
ToolCallFn route_recall();
ToolCallFn route_preflight();
ToolCallFn route_graph();
ToolCallFn route_graph_entry_points();
ToolCallFn route_skill_upsert();
ToolCallFn route_skill_get();
ToolCallFn route_skill_list();
ToolCallFn route_skill_delete();
ToolCallFn route_forget();
ToolCallFn route_hydrate();
ToolCallFn route_pkx_export();
ToolCallFn route_status();

}  // namespace quillbox
