#include "server/knowledge_tools.h"

// Placeholder answers until the handlers are built.
namespace quillbox {

boost::asio::awaitable<std::string> handle_ingest(const ToolServer&, IngestParams) { co_return "not built yet"; }
boost::asio::awaitable<std::string> handle_recall(const ToolServer&, RecallParams) { co_return "not built yet"; }
boost::asio::awaitable<std::string> handle_preflight(const ToolServer&, PreflightParams) { co_return "not built yet"; }

}  // namespace quillbox
