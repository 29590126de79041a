#pragma once
// The fixed table of the server's tools: for each, the record that tools/list shows and the
// call function that tools/call runs. Read-only once built.

#include "json/json_reader.h"
#include "mcp/protocol/jsonrpc.h"
#include "mcp/protocol/service.h"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillbox {

class ToolServer;

// A tool as tools/list shows it; the input schema is shared, never copied.
struct Tool {
  std::string_view name;
  std::string_view description;
  std::shared_ptr<const json::Value> input_schema;
};

// The context of one tools/call, moved into the tool's call function.
struct ToolInvocation {
  const ToolServer& server;
  std::string name;
  std::optional<json::Value> arguments;
  mcp::RequestContext context;
};

using ToolCallFn = std::function<boost::asio::awaitable<mcp::Outcome>(ToolInvocation)>;

struct ToolEntry {
  Tool tool;
  std::shared_ptr<const ToolCallFn> call;
};

using ToolCatalog = std::unordered_map<std::string_view, ToolEntry>;

ToolCatalog build_tool_catalog();

}  // namespace quillbox
