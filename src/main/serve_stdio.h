#pragma once
// One MCP session over standard input and output, served by one ToolServer on the worker that
// runs this coroutine; its heavy work runs on another worker, and its gateway exchanges that
// overlap on two other workers in turn.

#include "errors/error.h"
#include "errors/result.h"
#include "tools/gateway_settings.h"

#include <boost/asio/awaitable.hpp>

#include <optional>

namespace quillbox::program {

class Workers;

boost::asio::awaitable<Result<void, Error>> serve_stdio(const Workers& workers,
                                                        tools::GatewaySettings gateway);

}  // namespace quillbox::program
