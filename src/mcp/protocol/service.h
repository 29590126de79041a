#pragma once
// What the protocol layer needs of the server it serves: the instructions of its initialize
// answer, its tool list and its tool calls. The protocol answers everything else itself
// (initialize, ping, the empty lists, the unserved methods) and announces the tools
// capability, without "listChanged": a session never sends that notification.

#include "json/parse.h"
#include "mcp/protocol/jsonrpc.h"
#include "mcp/protocol/peer_info.h"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::mcp {

// The context of one request: its id and the session's record of the client.
struct RequestContext {
  RequestId id;
  std::shared_ptr<PeerInfo> peer;
};

class Service {
 public:
  virtual ~Service() = default;

  // The initialize answer's "instructions".
  virtual std::string_view instructions() const = 0;

  // The tools/list result record, written; the request's cursor is not looked at.
  virtual ResultJson list_tools() const = 0;

  // One tools/call: the tool's name as the request gave it, and its "arguments" object,
  // absent when the request gave none or null.
  virtual boost::asio::awaitable<Outcome> call_tool(std::string name,
                                                    std::optional<json::Value> arguments,
                                                    RequestContext context) const = 0;
};

}  // namespace quillbox::mcp
