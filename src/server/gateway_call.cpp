/*
 * Sends a request through send_with_retry and, when a response comes back, reads its body into a
 * GatewayReply. A text from the send is returned unchanged as the call's final answer.
 */
#include "server/gateway_call.h"

namespace asio = boost::asio;

namespace quillbox {

asio::awaitable<std::variant<GatewayReply, std::string>> call_gateway(std::string_view gateway_url,
                                                                      RequestBuilder build) {
  auto sent = co_await send_with_retry(gateway_url, std::move(build));
  if (auto* text = std::get_if<std::string>(&sent)) co_return std::move(*text);
  co_return co_await read_reply(std::get<gateway::Response>(std::move(sent)));
}

}  // namespace quillbox
