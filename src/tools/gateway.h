#pragma once
// The knowledge gateway as the tool handlers reach it: its base address, the optional bearer
// key and the shared client. Each call builds its request afresh for every attempt (started
// on the base address joined with the path, the key applied, then the query or the JSON
// body, written once per call), sends it under the retry rule of send_with_retry, reads the whole
// answer before anyone looks at its status, and gives the tool's text that the handler's answer
// function makes of it. A handler reads as check, call, render:
//
//   const auto depth = resolve_depth(params.depth);
//   if (!depth) return answer_at_once(depth.error());
//   return gateway.get("/api/v1/graph/neighbors", {{"depth", std::to_string(*depth)}},
//                      [](const GatewayReply& reply) { return graph_text(reply); });
//
// A failed send, or a gateway still unreachable, gives its text instead and the answer
// function is not called.

#include "http_client/address_base.h"
#include "http_client/client.h"
#include "http_client/request.h"
#include "json/parse.h"
#include "render/status_window.h"
#include "tools/exchange_placement.h"
#include "tools/gateway_reply.h"
#include "tools/tool_result.h"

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

// What a tool makes of the gateway's answer: its text. Called once, where the exchange runs
// (the session's executor, or the worker its placement chose) for a small answer, on the
// heavy-work executor for a large one at home; so it must own what it uses.
using AnswerText = std::function<std::string(GatewayReply reply)>;

using GatewayCall = boost::asio::awaitable<ToolText>;

class Gateway {
 public:
  // Answers over the heavy-work threshold are read, rendered and written on `heavy_work`;
  // without one, in place. With a placement, exchanges that overlap run on its workers.
  Gateway(std::string base_url, std::optional<std::string> api_key,
          std::shared_ptr<http_client::Client> client, boost::asio::any_io_executor heavy_work = {},
          std::shared_ptr<ExchangePlacement> placement = {});

  // The path is copied before the call starts, so it need not outlive the call.
  GatewayCall get(std::string_view path, std::vector<http_client::QueryPair> query,
                  AnswerText answer) const;
  // A POST that carries its arguments in the query and has no body.
  GatewayCall post(std::string_view path, std::vector<http_client::QueryPair> query,
                   AnswerText answer) const;
  GatewayCall post_json(std::string_view path, json::Value body, AnswerText answer) const;
  GatewayCall put_json(std::string_view path, json::Value body, AnswerText answer) const;
  // A POST of a body that is JSON written already, such as recall_request_body's.
  GatewayCall post_json_text(std::string_view path, std::string body, AnswerText answer) const;
  // Every attempt runs on a client of its own, under the delete rule of gateway_request.h.
  GatewayCall del(std::string_view path, std::vector<http_client::QueryPair> query,
                  AnswerText answer) const;

 private:
  struct Call {
    http_client::Method method;
    std::string path;
    std::vector<http_client::QueryPair> query;
    // JSON, written already.
    std::optional<std::string> body;
  };

  // The call lives in the coroutine's frame for all attempts; each one builds its request afresh.
  GatewayCall exchange(Call call, AnswerText answer) const;
  // The exchange through `worker`'s client, on its executor, and the call's result written there.
  boost::asio::awaitable<std::string> exchange_there(const ExchangeWorker& worker, Call call,
                                                     AnswerText answer) const;
  http_client::Request build(const Call& call,
                             const std::shared_ptr<http_client::Client>& client) const;

  std::string base_url_;
  // The base address parsed once, for the paths that join it without a parse of their own.
  http_client::AddressBase base_address_;
  std::optional<std::string> api_key_;
  std::optional<http_client::Header> bearer_;
  // Every request but deletes goes through this client and its connection pool.
  std::shared_ptr<http_client::Client> client_;
  boost::asio::any_io_executor heavy_work_;
  std::shared_ptr<ExchangePlacement> placement_;
};

// A handler's answer without a gateway call, such as a check's failure. With it a handler is a
// plain function that gives the gateway's call, which holds what it needs, as its own coroutine:
// the checks and the request's parts are done before that call starts, and no coroutine is
// nested around it.
GatewayCall answer_at_once(ToolText text);

constexpr bool is_success_status(std::uint16_t status) {
  return render::status_within(status, 200, 299);
}

}  // namespace quillbox::tools
