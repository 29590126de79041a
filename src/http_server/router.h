#pragma once
// Which request targets the MCP service answers: "/mcp", "/mcp/" and every path below it.
// Every other path is the router's own 404 with an empty body.

#include <string_view>

namespace quillbox::http_server {

bool routes_to_service(std::string_view target);

}  // namespace quillbox::http_server
