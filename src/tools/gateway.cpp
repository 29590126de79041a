#include "tools/gateway.h"

#include "json/json_write.h"
#include "tools/gateway_request.h"
#include "tools/heavy_work.h"
#include "tools/send_with_retry.h"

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

GatewayCall answer_at_once(ToolText text) { co_return text; }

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

// A lone call runs at home, through the session's client; one that overlaps another is sent to
// the worker that the placement chose, and comes back in one hop with its result written.
GatewayCall Gateway::exchange(Call call, AnswerText answer) const {
  std::optional<ExchangePlacement::InFlight> counted;
  if (placement_) {
    if (const auto* worker = placement_->place()) {
      const ExchangePlacement::InFlight away(*placement_);
      co_return ToolText::written({co_await run_posted(
          worker->executor, exchange_there(*worker, std::move(call), std::move(answer)))});
    }
    counted.emplace(*placement_);
  }
  auto sent = co_await send_with_retry(base_url_, [&] { return build(call, client_); });
  if (!sent) co_return std::move(sent).error();
  auto body = co_await sent->read_body();
  const auto status = sent->status();
  if (heavy_work_ && body && is_heavy_answer(body->size())) {
    co_return co_await answer_on(heavy_work_, status, std::move(*body), std::move(answer));
  }
  co_return answer(make_reply(status, std::move(body)));
}

// The answer is made in place whatever its size, as the session's worker is not held up by it
// here. The gateway and the worker outlive the call, which waits for this task.
asio::awaitable<std::string> Gateway::exchange_there(const ExchangeWorker& worker, Call call,
                                                     AnswerText answer) const {
  auto sent = co_await send_with_retry(base_url_, [&] { return build(call, worker.client); });
  if (!sent) co_return tool_text_result(sent.error()).text;
  auto body = co_await sent->read_body();
  co_return tool_text_result(answer(make_reply(sent->status(), std::move(body)))).text;
}

http_client::Request Gateway::build(const Call& call,
                                    const std::shared_ptr<http_client::Client>& client) const {
  if (call.method == http_client::Method::delete_) {
    // A client of its own for this attempt, with the key already applied.
    auto request = delete_request(client, base_url_, call.path, api_key_);
    return http_client::with_query(std::move(request), call.query);
  }
  // Each step takes the request that the one before makes, so that it is moved once per step.
  const auto started = [&] {
    return start_gateway_request(client, call.method, base_address_, base_url_, call.path);
  };
  const auto keyed = [&] { return http_client::with_header(started(), *bearer_); };
  if (call.body) {
    return bearer_ ? http_client::with_json_text(keyed(), *call.body)
                   : http_client::with_json_text(started(), *call.body);
  }
  return bearer_ ? http_client::with_query(keyed(), call.query)
                 : http_client::with_query(started(), call.query);
}

}  // namespace quillbox::tools
