#include "tools/gateway_reply.h"

#include "json/utf8.h"

namespace asio = boost::asio;

namespace quillbox::tools {

GatewayReply make_reply(std::uint16_t status, std::optional<std::string> body) {
  if (!body) return GatewayReply{status, std::string("no body")};
  return GatewayReply{status, utf8::lossy(*body)};
}

asio::awaitable<GatewayReply> read_reply(http_client::Response response) {
  auto body = co_await response.read_body();
  co_return make_reply(response.status(), std::move(body));
}

}  // namespace quillbox::tools
