/*
 * Reads a response body whole, passes it through utf8::lossy and pairs it with the status; a body
 * that cannot be read becomes "no body".
 */
#include "server/gateway_reply.h"

#include "json/utf8.h"

namespace asio = boost::asio;

namespace quillbox {

asio::awaitable<GatewayReply> read_reply(gateway::Response response) {
  const auto body = co_await response.read_body();
  co_return GatewayReply{response.status(), body ? utf8::lossy(*body) : std::string("no body")};
}

}  // namespace quillbox
