// The server's cost of one request, from the decoded message to the written answer frame:
// tools/call of quillbox_recall against a local gateway that answers at once, tools/list,
// and for comparison the bare HTTP exchange with that gateway, which the recall call contains.

#include "http_client/client.h"
#include "http_client/request.h"
#include "mcp/protocol/dispatch.h"
#include "mcp/protocol/jsonrpc.h"
#include "tools/gateway_request.h"
#include "tools/tool_server.h"
#include "support/fake_gateway.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <functional>
#include <memory>

namespace {

namespace asio = boost::asio;
using namespace quillbox;

const std::string recall_answer =
    R"({"brief":"Deploys go through the release pipeline; tag, then promote.","hits":3})";

// Runs `loop` as a coroutine on a one-threaded io_context until it ends; the gateway serves
// from its own thread.
void run_loop(asio::io_context& io, std::function<asio::awaitable<void>()> loop) {
  std::exception_ptr failure;
  asio::co_spawn(io, loop(), [&](std::exception_ptr thrown) {
    failure = thrown;
    io.stop();  // pooled connections are still watched; the loop is what counts
  });
  io.run();
  if (failure) std::rethrow_exception(failure);
}

std::shared_ptr<tools::ToolServer> make_server(asio::io_context& io,
                                               const std::string& gateway_url) {
  return *tools::ToolServer::create(io.get_executor(), gateway_url, std::string("bench-key"));
}

void request_loop(benchmark::State& state, const std::string& method, const json::Value& params) {
  quillbox::test::FakeGateway gateway;
  gateway.set_default(quillbox::test::Answer(200, recall_answer));
  asio::io_context io;
  const auto server = make_server(io, gateway.url());
  const auto peer = std::make_shared<mcp::PeerInfo>();
  run_loop(io, [&]() -> asio::awaitable<void> {
    for (auto _ : state) {
      mcp::ClientRequest request{7, method, params};
      const auto outcome = co_await mcp::answer_request(*server, std::move(request), {7, peer});
      auto frame = mcp::outcome_frame(7, outcome);
      benchmark::DoNotOptimize(frame);
    }
  });
}

void BM_ToolsCallRecall(benchmark::State& state) {
  const json::Value params = {
      {"name", "quillbox_recall"},
      {"arguments", {{"query", "how do we deploy"}, {"top_k", 5}, {"token_budget", 2048}}}};
  request_loop(state, "tools/call", params);
}
BENCHMARK(BM_ToolsCallRecall)->UseRealTime();

void BM_ToolsList(benchmark::State& state) {
  request_loop(state, "tools/list", json::Value::object());
}
BENCHMARK(BM_ToolsList);

// The same POST and answer on the same kind of client, without the server around it.
void BM_GatewayExchangeAlone(benchmark::State& state) {
  quillbox::test::FakeGateway gateway;
  gateway.set_default(quillbox::test::Answer(200, recall_answer));
  asio::io_context io;
  const auto client = *http_client::Client::create(io.get_executor());
  const json::Value body = {{"query", "how do we deploy"}, {"token_budget", 2048}, {"top_k", 5}};
  const auto address = tools::request_address(gateway.url(), "/api/v1/recall");
  run_loop(io, [&]() -> asio::awaitable<void> {
    for (auto _ : state) {
      auto request = http_client::start_request(client, http_client::Method::post, address);
      request = tools::apply_api_key(std::move(request), std::string("bench-key"));
      auto sent = co_await http_client::send(http_client::with_json_body(std::move(request), body));
      auto text = co_await sent->read_body();
      benchmark::DoNotOptimize(text);
    }
  });
}
BENCHMARK(BM_GatewayExchangeAlone)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
