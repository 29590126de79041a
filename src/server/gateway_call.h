#pragma once
// The road every tool handler takes to the gateway: send under the retry rule, then read the
// whole answer before its status is looked at.
//
//   auto called = co_await call_gateway(server.gateway_url, [&] { return build(server); });
//   if (auto* text = std::get_if<std::string>(&called)) co_return std::move(*text);
//   const GatewayReply& reply = std::get<GatewayReply>(called);

#include "server/gateway_reply.h"
#include "server/send_with_retry.h"
#include "render/status_window.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quillbox {

// The answer read whole, or the text that ends the tool call (a failed send, or a gateway
// that stayed unreachable). `gateway_url` must outlive the call.
boost::asio::awaitable<std::variant<GatewayReply, std::string>>
call_gateway(std::string_view gateway_url, RequestBuilder build);

constexpr bool is_success_status(std::uint16_t status) { return status_within(status, 200, 299); }

}  // namespace quillbox
