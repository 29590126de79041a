#include "tools/gateway.h"

#include "tools/gateway_request.h"
#include "tools/heavy_work.h"
#include "tools/send_with_retry.h"

namespace asio = boost::asio;

namespace quillbox::tools {

Gateway::Gateway(std::string base_url, std::optional<std::string> api_key,
                 std::shared_ptr<http_client::Client> client, asio::any_io_executor heavy_work)
    : base_url_(std::move(base_url)), api_key_(std::move(api_key)), client_(std::move(client)),
      heavy_work_(std::move(heavy_work)) {}

GatewayCall Gateway::get(std::string_view path, std::vector<http_client::QueryPair> query) const {
  return exchange({http_client::Method::get, std::string(path), std::move(query), std::nullopt});
}

GatewayCall Gateway::post(std::string_view path, std::vector<http_client::QueryPair> query) const {
  return exchange({http_client::Method::post, std::string(path), std::move(query), std::nullopt});
}

GatewayCall Gateway::post_json(std::string_view path, json::Value body) const {
  return exchange({http_client::Method::post, std::string(path), {}, std::move(body)});
}

GatewayCall Gateway::put_json(std::string_view path, json::Value body) const {
  return exchange({http_client::Method::put, std::string(path), {}, std::move(body)});
}

GatewayCall Gateway::del(std::string_view path, std::vector<http_client::QueryPair> query) const {
  return exchange(
      {http_client::Method::delete_, std::string(path), std::move(query), std::nullopt});
}

// The call lives in this coroutine's frame for all attempts; each one writes it out afresh.
GatewayCall Gateway::exchange(Call call) const {
  auto sent = co_await send_with_retry(base_url_, [this, &call] { return build(call); });
  if (!sent) co_return fail(std::move(sent).error());
  co_return co_await read_reply(std::move(sent).value(), heavy_work_);
}

asio::awaitable<std::string>
Gateway::render(GatewayReply reply, std::function<std::string(const GatewayReply&)> render) const {
  if (!heavy_work_ || !is_heavy_answer(reply.body.size())) co_return render(reply);
  co_return co_await run_heavy(heavy_work_, [reply = std::move(reply), render = std::move(render)] {
    return render(reply);
  });
}

http_client::Request Gateway::build(const Call& call) const {
  if (call.method == http_client::Method::delete_) {
    // A client of its own for this attempt, with the key already applied.
    auto request = delete_request(client_, base_url_, call.path, api_key_);
    return http_client::with_query(std::move(request), call.query);
  }
  auto request =
      http_client::start_request(client_, call.method, request_address(base_url_, call.path));
  request = apply_api_key(std::move(request), api_key_);
  if (call.body) return http_client::with_json_body(std::move(request), *call.body);
  return http_client::with_query(std::move(request), call.query);
}

}  // namespace quillbox::tools
