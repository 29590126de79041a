#pragma once
// Exploring the knowledge graph: the neighbourhood of an entity and the entry points by kind.
// Each handler checks its arguments, calls the gateway and answers with one text; it never
// fails.

#include "params/param_records.h"
#include "tools/tool_result.h"

#include <boost/asio/awaitable.hpp>

namespace quillbox::tools {

class Gateway;

boost::asio::awaitable<ToolText> handle_graph(const Gateway& gateway, params::GraphParams params);
boost::asio::awaitable<ToolText> handle_graph_entry_points(const Gateway& gateway,
                                                           params::GraphEntryPointsParams params);

}  // namespace quillbox::tools
