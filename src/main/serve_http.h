#pragma once
// MCP's streamable HTTP transport under "/mcp", one ToolServer per session; connections are
// spread over the workers, and a session's heavy work runs on the worker after its own.

#include "errors/error.h"
#include "errors/result.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quillbox::program {

class Workers;

// Where the MCP service is mounted.
inline constexpr std::string_view mcp_path = "/mcp";

boost::asio::awaitable<Result<void, Error>>
serve_http(const Workers& workers, std::string gateway_url, std::optional<std::string> api_key);

}  // namespace quillbox::program
