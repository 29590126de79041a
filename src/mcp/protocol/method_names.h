#pragma once
// The method names of MCP revision 2025-03-26 that decoding needs to tell apart.

#include <string_view>

namespace quillbox::mcp {

// One of the thirteen requests a client may send to a server.
bool is_client_request_method(std::string_view method);

// One of the notifications a client may send to a server.
bool is_client_notification_method(std::string_view method);

// Any method or notification name that MCP defines, in either direction.
bool is_mcp_method(std::string_view method);

}  // namespace quillbox::mcp
