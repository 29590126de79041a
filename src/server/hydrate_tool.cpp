#include "server/hydrate_tool.h"

// Placeholder answers until the handlers are built.
namespace quillbox {

boost::asio::awaitable<std::string> handle_hydrate(const ToolServer&, HydrateParams) { co_return "not built yet"; }

}  // namespace quillbox
