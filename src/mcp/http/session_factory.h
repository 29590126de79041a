#pragma once
// What the streamable HTTP service calls for the server object of every new session.

#include "errors/result.h"
#include "mcp/protocol/service.h"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>

namespace quillbox::mcp {

// The new session's server object, whose work runs on `session_executor` (where the session's
// tasks run), or the reason it could not be built.
using SessionFactory = std::function<Result<std::shared_ptr<Service>>(
    const boost::asio::any_io_executor& session_executor)>;

}  // namespace quillbox::mcp
