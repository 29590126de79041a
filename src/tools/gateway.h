#pragma once
// The knowledge gateway as the tool handlers reach it: its base address, the optional bearer
// key and the shared client. Each call builds its request afresh for every attempt (started
// on the base address joined with the path, the key applied, then the query or the JSON
// body), sends it under the retry rule of send_with_retry and reads the whole answer before
// anyone looks at its status. A handler reads as check, call, render:
//
//   auto reply = co_await gateway.get("/health/ready");
//   if (!reply) co_return reply.error();  // a failed send, or a gateway still unreachable
//   co_return render_status(reply->status, reply->body);

#include "errors/result.h"
#include "http_client/client.h"
#include "http_client/request.h"
#include "json/json_reader.h"
#include "render/status_window.h"
#include "tools/gateway_reply.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::tools {

using GatewayCall = boost::asio::awaitable<Result<GatewayReply>>;

class Gateway {
 public:
  // Answers over the heavy-work threshold are read on `heavy_work`; without one, in place.
  Gateway(std::string base_url, std::optional<std::string> api_key,
          std::shared_ptr<http_client::Client> client,
          boost::asio::any_io_executor heavy_work = {});

  // The path is copied before the call starts, so it need not outlive the call.
  GatewayCall get(std::string_view path, std::vector<http_client::QueryPair> query = {}) const;
  // A POST that carries its arguments in the query and has no body.
  GatewayCall post(std::string_view path, std::vector<http_client::QueryPair> query) const;
  GatewayCall post_json(std::string_view path, json::Value body) const;
  GatewayCall put_json(std::string_view path, json::Value body) const;
  // Every attempt runs on a client of its own, under the delete rule of gateway_request.h.
  GatewayCall del(std::string_view path, std::vector<http_client::QueryPair> query = {}) const;

  // The text that `render` makes of `reply`, made on the heavy-work executor when the answer
  // is over the threshold.
  boost::asio::awaitable<std::string>
  render(GatewayReply reply, std::function<std::string(const GatewayReply&)> render) const;

  // Where answers over the heavy-work threshold are read; empty: in place.
  const boost::asio::any_io_executor& heavy_work() const { return heavy_work_; }

 private:
  struct Call {
    http_client::Method method;
    std::string path;
    std::vector<http_client::QueryPair> query;
    std::optional<json::Value> body;
  };

  GatewayCall exchange(Call call) const;
  http_client::Request build(const Call& call) const;

  std::string base_url_;
  std::optional<std::string> api_key_;
  // Every request but deletes goes through this client and its connection pool.
  std::shared_ptr<http_client::Client> client_;
  boost::asio::any_io_executor heavy_work_;
};

constexpr bool is_success_status(std::uint16_t status) {
  return render::status_within(status, 200, 299);
}

}  // namespace quillbox::tools
