/*
 * Sends a request to the MCP service when its path, before any '?', is "/mcp" or lies under
 * "/mcp/".
 */
#include "main/http_router.h"

namespace quillbox {

bool routes_to_service(std::string_view target) {
  const auto path = target.substr(0, target.find('?'));
  return path == "/mcp" || path.starts_with("/mcp/");
}

}  // namespace quillbox
