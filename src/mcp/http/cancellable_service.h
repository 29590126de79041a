#pragma once
// A session's server object with every tool call run as one of the session's calls, so that
// closing the session ends the calls still running. The other requests the protocol answers
// itself, at once.

#include "mcp/http/session_calls.h"
#include "mcp/protocol/service.h"

#include <memory>

namespace quillbox::mcp {

class CancellableService final : public Service {
 public:
  CancellableService(std::shared_ptr<Service> inner, std::shared_ptr<SessionCalls> calls)
      : inner_(std::move(inner)), calls_(std::move(calls)) {}

  std::string_view instructions() const override { return inner_->instructions(); }
  ResultJson list_tools() const override { return inner_->list_tools(); }

  // A cancelled call's outcome is an error that no client sees: its session is closed.
  boost::asio::awaitable<Outcome> call_tool(std::string name, std::optional<json::Value> arguments,
                                            RequestContext context) const override;

 private:
  std::shared_ptr<Service> inner_;
  std::shared_ptr<SessionCalls> calls_;
};

}  // namespace quillbox::mcp
