/*
 * Wraps a session's service so that each tool call runs under the session's calls object. A call
 * that yields no outcome is answered with an internal error saying the session has ended.
 */
#include "mcp/http/cancellable_service.h"

namespace quillbox::mcp {
namespace {

// JSON-RPC's standard "Internal error" code.
constexpr std::int32_t internal_error_code = -32603;
constexpr std::string_view session_ended = "the session has ended";

}  // namespace

boost::asio::awaitable<Outcome> CancellableService::call_tool(std::string name,
                                                              std::optional<json::Value> arguments,
                                                              RequestContext context) const {
  auto outcome = co_await calls_->run(
      inner_->call_tool(std::move(name), std::move(arguments), std::move(context)));
  // An empty outcome means the call was ended with its session rather than finishing.
  if (outcome) co_return std::move(*outcome);
  co_return ErrorData{internal_error_code, std::string(session_ended)};
}

}  // namespace quillbox::mcp
