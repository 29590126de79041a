#pragma once
// One MCP session: the initialize handshake, then the loop that runs every request as a
// task of its own and writes each answer when it is ready.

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
