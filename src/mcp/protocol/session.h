#pragma once
// One MCP session: the initialize handshake, then the loop that answers every request: a tool
// call as a task of its own, tied to its transport, whose answer is written when it is ready; any
// other at once.

#include "errors/result.h"
#include "mcp/protocol/service.h"
#include "mcp/protocol/transport.h"

#include <boost/asio/awaitable.hpp>

#include <memory>

namespace quillbox::mcp {

// Runs the session to its end. Fails with the handshake's error text when the handshake
// failed; succeeds at every normal end of the loop.
boost::asio::awaitable<Result<void>> serve_session(std::shared_ptr<Service> service,
                                                   std::shared_ptr<Transport> transport);

}  // namespace quillbox::mcp
