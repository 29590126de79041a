#pragma once
// MCP's streamable HTTP transport under "/mcp", one ToolServer per session.

#include "errors/error.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace quillbox {

boost::asio::awaitable<std::optional<Error>> serve_http(std::string gateway_url,
                                                        std::optional<std::string> api_key);

}  // namespace quillbox
