#pragma once
// One MCP session over standard input and output, served by one ToolServer on the worker that
// runs this coroutine; its heavy work runs on another worker.

#include "errors/error.h"
#include "errors/result.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace quillbox::program {

class Workers;

boost::asio::awaitable<Result<void, Error>>
serve_stdio(const Workers& workers, std::string gateway_url, std::optional<std::string> api_key);

}  // namespace quillbox::program
