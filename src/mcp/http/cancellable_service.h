#pragma once
// A session's server object with every request run as one of the session's calls, so that
// closing the session ends the requests still running.

#include "mcp/http/session_calls.h"
#include "mcp/protocol/service.h"

#include <memory>

namespace quillbox::mcp {

class CancellableService final : public Service {
 public:
  CancellableService(std::shared_ptr<Service> inner, std::shared_ptr<SessionCalls> calls)
      : inner_(std::move(inner)), calls_(std::move(calls)) {}

  // A cancelled request's outcome is an error that no client sees: its session is closed.
  boost::asio::awaitable<Outcome> handle_request(ClientRequest request,
                                                 RequestContext context) override;
  void handle_notification(const ClientNotification& notification) override {
    inner_->handle_notification(notification);
  }

 private:
  std::shared_ptr<Service> inner_;
  std::shared_ptr<SessionCalls> calls_;
};

}  // namespace quillbox::mcp
