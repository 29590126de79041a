#include "tools/send_with_retry.h"

#include "errors/async_result.h"
#include "http_client/redaction.h"
#include "render/gateway_messages.h"
#include "render/status_window.h"

#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>
#include <fmt/format.h>

#include <chrono>

namespace asio = boost::asio;

namespace quillbox::tools {
namespace {

constexpr std::chrono::seconds retry_pause{2};

// 502, 503 and 504: a gateway (or its proxy) that may answer on a second try.
bool is_busy(std::uint16_t status) { return render::status_within(status, 502, 504); }

// A cancelled call unwinds from its pause as from a send, instead of trying again.
asio::awaitable<void> pause_before_retry() {
  SteadyTimer timer(co_await asio::this_coro::executor, retry_pause);
  if (auto [error] = co_await timer.async_wait(); error) throw boost::system::system_error(error);
}

// A plain function, not a coroutine: the request it builds moves into the send's own frame and
// takes no room in the frames here. Asio recycles a coroutine frame of up to about 1 KiB only.
asio::awaitable<http_client::SendResult> send_attempt(const RequestBuilder& build) {
  return http_client::send(build());
}

asio::awaitable<Result<http_client::Response>>
retry_after_failure(const http_client::SendError& error, std::string_view gateway_url,
                    RequestBuilder build) {
  if (!is_retryable_send_error(error)) {
    co_return fail(fmt::format("request failed: {}", error.description()));
  }
  co_await pause_before_retry();
  auto second = co_await send_attempt(build);
  if (second) co_return std::move(*second);
  co_return fail(render::gateway_unreachable_message(http_client::redact_password(gateway_url)));
}

}  // namespace

bool is_retryable_send_error(const http_client::SendError& error) {
  return error.kind == http_client::SendErrorKind::connect ||
         error.kind == http_client::SendErrorKind::timeout;
}

asio::awaitable<Result<http_client::Response>> send_with_retry(std::string_view gateway_url,
                                                               RequestBuilder build) {
  auto first = co_await send_attempt(build);
  if (!first) co_return co_await retry_after_failure(first.error(), gateway_url, build);
  if (!is_busy(first->status())) co_return std::move(*first);
  co_await pause_before_retry();
  auto second = co_await send_attempt(build);
  if (second) co_return std::move(*second);
  co_return std::move(*first);
}

}  // namespace quillbox::tools
