#pragma once
// One MCP session: the initialize handshake, then the loop that runs every request as a
// task of its own and writes each answer when it is ready.

#include "mcp/protocol/service.h"
#include "mcp/protocol/transport.h"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

namespace quillbox::mcp {

// Runs the session to its end. Returns the handshake's error text when the handshake
// failed; nullopt for every normal end of the loop.
boost::asio::awaitable<std::optional<std::string>>
serve_session(std::shared_ptr<Service> service, std::shared_ptr<Transport> transport);

}  // namespace quillbox::mcp
