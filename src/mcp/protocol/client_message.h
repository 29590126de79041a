#pragma once
// Decoding one client message by the shapes that MCP gives its requests, notifications and
// responses. Anything else becomes a DecodeError that says how to answer it.

#include "json/dispose.h"
#include "json/parse.h"
#include "mcp/protocol/jsonrpc.h"

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quillbox::mcp {

// A request and a notification are the last owners of the parameters read from the line, and
// dispose of them (json/dispose.h) where they end.
struct ClientRequest {
  ClientRequest() = default;
  ClientRequest(RequestId id, std::string method, json::Value params)
      : id(std::move(id)), method(std::move(method)), params(std::move(params)) {}
  ClientRequest(const ClientRequest&) = default;
  ClientRequest(ClientRequest&&) noexcept = default;
  ClientRequest& operator=(const ClientRequest&) = default;
  ClientRequest& operator=(ClientRequest&&) noexcept = default;
  ~ClientRequest() { json::dispose(params); }

  RequestId id;
  std::string method;
  json::Value params;  // an object, or null when the request has none
};

struct ClientNotification {
  ClientNotification() = default;
  ClientNotification(std::string method, json::Value params)
      : method(std::move(method)), params(std::move(params)) {}
  ClientNotification(const ClientNotification&) = default;
  ClientNotification(ClientNotification&&) noexcept = default;
  ClientNotification& operator=(const ClientNotification&) = default;
  ClientNotification& operator=(ClientNotification&&) noexcept = default;
  ~ClientNotification() { json::dispose(params); }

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
