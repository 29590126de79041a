#pragma once
// The server's tools: for each, the record that tools/list shows and the call function that
// tools/call runs. The catalogue keeps the order of the one table of tools it is built from,
// and tools/list lists them in that order. Read-only once built.

#include "json/parse.h"
#include "mcp/protocol/jsonrpc.h"
#include "mcp/protocol/service.h"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::tools {

class Gateway;

// A tool as tools/list shows it; the input schema is shared, never copied.
struct Tool {
  std::string_view name;
  std::string_view description;
  std::shared_ptr<const json::Value> input_schema;
};

// The context of one tools/call, moved into the tool's call function. The handlers reach the
// gateway of the server that serves the call, and nothing else of it.
struct ToolInvocation {
  const Gateway& gateway;
  std::string name;
  std::optional<json::Value> arguments;
  mcp::RequestContext context;
};

// Turns the call's arguments into the tool's parameter record and runs its handler, or
// answers -32602 when they do not fit.
using ToolCallFn = std::function<boost::asio::awaitable<mcp::Outcome>(ToolInvocation)>;

struct ToolEntry {
  Tool tool;
  std::shared_ptr<const ToolCallFn> call;
};

using ToolCatalog = std::vector<ToolEntry>;

// One catalogue per server; the schemas are those of the calling thread's schema cache.
ToolCatalog build_tool_catalog();

// The entry whose name is exactly `name`, byte for byte (case counts, nothing is trimmed),
// or nullptr.
const ToolEntry* find_tool(const ToolCatalog& catalog, std::string_view name);

}  // namespace quillbox::tools
