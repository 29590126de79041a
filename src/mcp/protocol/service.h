#pragma once
// What a session calls: the server object that answers requests and takes notifications.

#include "mcp/protocol/client_message.h"
#include "mcp/protocol/jsonrpc.h"
#include "mcp/protocol/peer_info.h"

#include <boost/asio/awaitable.hpp>

#include <memory>

namespace quillbox::mcp {

// The context of one request: its id and the session's record of the client.
struct RequestContext {
  RequestId id;
  std::shared_ptr<PeerInfo> peer;
};

class Service {
 public:
  virtual ~Service() = default;
  virtual boost::asio::awaitable<Outcome> handle_request(ClientRequest request,
                                                         RequestContext context) = 0;
  virtual void handle_notification(const ClientNotification& notification) = 0;
};

}  // namespace quillbox::mcp
