#pragma once
// One MCP session over standard input and output, served by one ToolServer.

#include "errors/error.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace quillbox {

boost::asio::awaitable<std::optional<Error>> serve_stdio(std::string gateway_url,
                                                         std::optional<std::string> api_key);

}  // namespace quillbox
