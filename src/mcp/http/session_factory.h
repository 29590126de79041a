#pragma once
// What the streamable HTTP service calls for the server object of every new session.

#include "mcp/protocol/service.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace quillbox::mcp {

// The new session's server object, or the reason it could not be built.
using SessionFactory = std::function<std::variant<std::shared_ptr<Service>, std::string>()>;

}  // namespace quillbox::mcp
