#pragma once
// Decoding one client message by the shapes that MCP gives its requests, notifications and
// responses. Anything else becomes a DecodeError that says how to answer it.

#include "json/parse.h"
#include "mcp/protocol/jsonrpc.h"

#include <string>
#include <string_view>
#include <variant>

namespace quillbox::mcp {

struct ClientRequest {
  RequestId id;
  std::string method;
  json::Value params;  // an object, or null when the request has none
};

struct ClientNotification {
  std::string method;
  json::Value params;
};

// A response or error object answering a request of the server's; this server sends none.
struct ClientReply {};

// A message that is dropped without effect: a notification or request of a name that is not
// one of MCP's, sent without "id", or a "notifications/" method MCP does not define.
struct Dropped {};

struct DecodeError {
  std::int32_t code = invalid_request;
  std::string message;
  RequestId id;  // null unless the message carried a usable id
};

using ClientMessage =
    std::variant<ClientRequest, ClientNotification, ClientReply, Dropped, DecodeError>;

ClientMessage decode_client_message(std::string_view line);

// The message as it is shown in diagnostics: its compact JSON.
std::string describe(const ClientMessage& message);

}  // namespace quillbox::mcp
