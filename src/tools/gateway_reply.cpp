#include "tools/gateway_reply.h"

#include "json/utf8.h"
#include "tools/heavy_work.h"

namespace asio = boost::asio;

namespace quillbox::tools {
namespace {

// What the handlers and their renderers read in place of a body that was not read to its end.
constexpr std::string_view unread_body_text = "no body";

}  // namespace

asio::awaitable<GatewayReply> read_reply(http_client::Response response,
                                         const asio::any_io_executor& heavy_work) {
  auto body = co_await response.read_body();
  if (!body) co_return GatewayReply{response.status(), std::string(unread_body_text)};
  if (!heavy_work || !is_heavy_answer(body->size())) {
    co_return GatewayReply{response.status(), utf8::lossy(*body)};
  }
  auto repaired =
      co_await run_heavy(heavy_work, [body = std::move(*body)] { return utf8::lossy(body); });
  co_return GatewayReply{response.status(), std::move(repaired)};
}

}  // namespace quillbox::tools
