#pragma once
// MCP's streamable HTTP transport under "/mcp", one ToolServer per session; connections are
// spread over the workers, and a session's heavy work runs on the worker after its own.

#include "errors/error.h"
#include "errors/result.h"
#include "tools/gateway_settings.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string_view>

namespace quillbox::program {

class Workers;

// Where the MCP service is mounted.
inline constexpr std::string_view mcp_path = "/mcp";

boost::asio::awaitable<Result<void, Error>> serve_http(const Workers& workers,
                                                       tools::GatewaySettings gateway);

}  // namespace quillbox::program
