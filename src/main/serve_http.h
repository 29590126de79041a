#pragma once
// MCP's streamable HTTP transport under "/mcp", one ToolServer per session; connections are
// spread over the workers, and a session's heavy work runs on the worker after its own.

#include "errors/error.h"
#include "tools/gateway_settings.h"

#include <boost/asio/awaitable.hpp>

#include <optional>

namespace quillbox::program {

class Workers;

boost::asio::awaitable<std::optional<Error>> serve_http(const Workers& workers,
                                                        tools::GatewaySettings gateway);

}  // namespace quillbox::program
