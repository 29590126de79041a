#include "tools/gateway.h"

#include "json/json_write.h"
#include "tools/gateway_request.h"
#include "tools/heavy_work.h"
#include "tools/send_with_retry.h"

#include <tuple>

namespace asio = boost::asio;

namespace quillbox::tools {
namespace {

// Reading, rendering and writing the result of a large answer are one piece of work, so that
// the answer crosses to the heavy-work executor and back only once.
asio::awaitable<ToolText> answer_on(const asio::any_io_executor& heavy_work, std::uint16_t status,
                                    std::string body, AnswerText answer) {
  co_return ToolText::written({co_await run_heavy(
      heavy_work, [status, body = std::move(body), answer = std::move(answer)]() mutable {
        return tool_text_result(answer(make_reply(status, std::move(body)))).text;
      })});
}

}  // namespace

Gateway::Gateway(std::string base_url, std::optional<std::string> api_key,
                 std::shared_ptr<http_client::Client> client, asio::any_io_executor heavy_work,
                 std::shared_ptr<ExchangePlacement> placement)
    : base_url_(std::move(base_url)), base_address_(base_url_), api_key_(std::move(api_key)),
      bearer_(bearer_header(api_key_)), client_(std::move(client)),
      heavy_work_(std::move(heavy_work)), placement_(std::move(placement)) {}

GatewayCall Gateway::get(std::string_view path, std::vector<http_client::QueryPair> query,
                         AnswerText answer) const {
  return exchange({http_client::Method::get, std::string(path), std::move(query), std::nullopt},
                  std::move(answer));
}

GatewayCall Gateway::post(std::string_view path, std::vector<http_client::QueryPair> query,
                          AnswerText answer) const {
  return exchange({http_client::Method::post, std::string(path), std::move(query), std::nullopt},
                  std::move(answer));
}

GatewayCall Gateway::post_json(std::string_view path, json::Value body, AnswerText answer) const {
  return post_json_text(path, json::write_json(body), std::move(answer));
}

GatewayCall Gateway::put_json(std::string_view path, json::Value body, AnswerText answer) const {
  return exchange({http_client::Method::put, std::string(path), {}, json::write_json(body)},
                  std::move(answer));
}

GatewayCall Gateway::post_json_text(std::string_view path, std::string body,
                                    AnswerText answer) const {
  return exchange({http_client::Method::post, std::string(path), {}, std::move(body)},
                  std::move(answer));
}

GatewayCall Gateway::del(std::string_view path, std::vector<http_client::QueryPair> query,
                         AnswerText answer) const {
  return exchange({http_client::Method::delete_, std::string(path), std::move(query), std::nullopt},
                  std::move(answer));
}

// The call lives in this coroutine's frame for all attempts; each one builds its request afresh.
GatewayCall Gateway::exchange(Call call, AnswerText answer) const {
  std::optional<ExchangePlacement::InFlight> counted;
  if (placement_) {
    if (const auto* worker = placement_->place()) {
      const ExchangePlacement::InFlight away(*placement_);
      co_return co_await exchange_on(*worker, std::move(call), std::move(answer));
    }
    counted.emplace(*placement_);
  }
  auto fetched = co_await fetch(call, client_);
  if (!fetched) co_return std::move(fetched).error();
  auto& [status, body] = *fetched;
  if (heavy_work_ && body && is_heavy_answer(body->size())) {
    co_return co_await answer_on(heavy_work_, status, std::move(*body), std::move(answer));
  }
  co_return answer(make_reply(status, std::move(body)));
}

// The whole exchange on `worker`, through its client, and back in one hop with the call's
// result already written; the answer is made in place whatever its size, as the session's
// worker is not held up by it there. The gateway outlives the call, which waits for the task.
GatewayCall Gateway::exchange_on(const ExchangeWorker& worker, Call call, AnswerText answer) const {
  co_return ToolText::written({co_await run_posted(
      worker.executor,
      [this, &worker, call = std::move(call),
       answer = std::move(answer)]() -> asio::awaitable<std::string> {
        auto fetched = co_await fetch(call, worker.client);
        if (!fetched) co_return tool_text_result(fetched.error()).text;
        co_return tool_text_result(answer(make_reply(fetched->status, std::move(fetched->body))))
            .text;
      })});
}

asio::awaitable<Result<Gateway::Answer>>
Gateway::fetch(const Call& call, const std::shared_ptr<http_client::Client>& client) const {
  // Two pointers captured, so that the builder fits in std::function without an allocation.
  const auto parts = std::tie(call, client);
  auto sent = co_await send_with_retry(
      base_url_, [this, &parts] { return build(std::get<0>(parts), std::get<1>(parts)); });
  if (!sent) co_return fail(std::move(sent).error());
  auto response = std::move(sent).value();
  auto body = co_await response.read_body();
  co_return Answer{response.status(), std::move(body)};
}

http_client::Request Gateway::build(const Call& call,
                                    const std::shared_ptr<http_client::Client>& client) const {
  if (call.method == http_client::Method::delete_) {
    // A client of its own for this attempt, with the key already applied.
    auto request = delete_request(client, base_url_, call.path, api_key_);
    return http_client::with_query(std::move(request), call.query);
  }
  auto request = start_gateway_request(client, call.method, base_address_, base_url_, call.path);
  if (bearer_) request = http_client::with_header(std::move(request), *bearer_);
  if (call.body) return http_client::with_json_text(std::move(request), *call.body);
  return http_client::with_query(std::move(request), call.query);
}

}  // namespace quillbox::tools
