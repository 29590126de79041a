#include "server/maintenance_tools.h"

// Placeholder answers until the handlers are built.
namespace quillbox {

boost::asio::awaitable<std::string> handle_forget(const ToolServer&, ForgetParams) { co_return "not built yet"; }
boost::asio::awaitable<std::string> handle_status(const ToolServer&, StatusParams) { co_return "not built yet"; }
boost::asio::awaitable<std::string> handle_pkx_export() { co_return "not built yet"; }

}  // namespace quillbox
