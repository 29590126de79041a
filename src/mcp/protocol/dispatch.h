#pragma once
// The answer to each client request. The protocol answers initialize, ping,
// completion/complete and the empty prompt and resource lists itself; tools/list and
// tools/call go to the service; every other request that decoding lets through is one that
// no server here serves, answered -32601 with its method's name.

#include "json/parse.h"
#include "mcp/protocol/client_message.h"
#include "mcp/protocol/jsonrpc.h"
#include "mcp/protocol/peer_info.h"
#include "mcp/protocol/service.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string_view>

namespace quillbox::mcp {

inline constexpr std::string_view latest_protocol_version = "2025-03-26";

// The version that the handshake's initialize is answered with: the client's `requested` one
// when it sorts before ours, byte by byte with a prefix first; otherwise ours.
std::string_view handshake_version(std::string_view requested);

// Records `params` as the client's information unless the session has a record already,
// and answers with `protocol_version`; nothing else in `params` changes the answer.
ResultJson answer_initialize(const Service& service, const json::Value& params, PeerInfo& peer,
                             std::string_view protocol_version);

// The answer to a request after the handshake that the protocol gives without waiting: every
// request but tools/call, for which it is nullopt. An initialize then is answered with the
// latest version.
std::optional<Outcome> answer_at_once(const Service& service, const ClientRequest& request,
                                      PeerInfo& peer);

// A request after the handshake, tools/call included.
boost::asio::awaitable<Outcome> answer_request(const Service& service, ClientRequest request,
                                               RequestContext context);

// A tools/call request's answer, straight from the service's call: the request's parameters
// are taken out of it at once.
boost::asio::awaitable<Outcome> answer_tool_call(const Service& service, ClientRequest& request,
                                                 RequestContext context);

}  // namespace quillbox::mcp
