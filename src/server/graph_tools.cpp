#include "server/graph_tools.h"

// Placeholder answers until the handlers are built.
namespace quillbox {

boost::asio::awaitable<std::string> handle_graph(const ToolServer&, GraphParams) { co_return "not built yet"; }
boost::asio::awaitable<std::string> handle_graph_entry_points(const ToolServer&, GraphEntryPointsParams) { co_return "not built yet"; }

}  // namespace quillbox
