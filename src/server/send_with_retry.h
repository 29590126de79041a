#pragma once
// The one way tool handlers send to the knowledge gateway: at most two attempts with one
// 2-second pause between them, for a connection that could not be set up, a timeout, or a
// gateway answering 502, 503 or 504.
//
//   auto sent = co_await send_with_retry(server.gateway_url, [&] { return build_request(); });
//   if (auto* text = std::get_if<std::string>(&sent)) co_return *text;
//   GatewayReply reply = co_await read_reply(std::get<gateway::Response>(std::move(sent)));

#include "gateway/client.h"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace quillbox {

// Returns a fresh, complete request each time it is called, so that a retry is a real
// second request (a new address text, body and, for deletes, client).
using RequestBuilder = std::function<gateway::Request()>;

// A response (its body not read yet), or the finished text that ends the tool call.
using SendOutcome = std::variant<gateway::Response, std::string>;

// A connection that could not be set up, or a timeout.
bool is_retryable_send_error(const gateway::SendError& error);

// `gateway_url` is only used for the unreachable text and must outlive the call. Abandoning
// the call (cancelling or destroying the awaiting coroutine) abandons the request in flight
// or the pause in progress.
boost::asio::awaitable<SendOutcome> send_with_retry(std::string_view gateway_url,
                                                    RequestBuilder build);

}  // namespace quillbox
