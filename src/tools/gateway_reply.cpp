#include "tools/gateway_reply.h"

#include "json/utf8.h"

namespace asio = boost::asio;

namespace quillbox::tools {
namespace {

// What the handlers and their renderers read in place of a body that was not read to its end.
constexpr std::string_view unread_body_text = "no body";

}  // namespace

GatewayReply make_reply(std::uint16_t status, Result<std::string, http_client::BodyUnread> body) {
  if (!body) return GatewayReply{status, std::string(unread_body_text)};
  return GatewayReply{status, utf8::lossy(*body)};
}

asio::awaitable<GatewayReply> read_reply(http_client::Response response) {
  auto body = co_await response.read_body();
  co_return make_reply(response.status(), std::move(body));
}

}  // namespace quillbox::tools
