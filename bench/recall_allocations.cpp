// The heap allocations of one quillbox_recall call on the thread that serves it, from the
// request line to the answer frame, against a local gateway that answers at once; and, for
// comparison, those of the bare gateway exchange that the call contains; both on a one-threaded
// io_context, as a session runs in the program. A counting operator
// new counts only while the serving thread has counting switched on, so the gateway's own
// thread and the set-up are not counted.

#include "http_client/client.h"
#include "http_client/request.h"
#include "mcp/protocol/client_message.h"
#include "mcp/protocol/dispatch.h"
#include "mcp/protocol/jsonrpc.h"
#include "tools/gateway_request.h"
#include "tools/tool_server.h"
#include "support/fake_gateway.h"
#include "allocation_counter.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <functional>

namespace {

namespace asio = boost::asio;
using namespace quillbox;

constexpr int warm_up_calls = 50;
constexpr int counted_calls = 1000;

const std::string recall_answer =
    R"({"brief":"Deploys go through the release pipeline; tag, then promote.","hits":3})";
const std::string recall_line =
    R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"quillbox_recall",)"
    R"("arguments":{"query":"how do we deploy","top_k":5,"token_budget":2048}}})";

// Runs `step` warm_up_calls times uncounted, then counted_calls times counted, on a
// one-threaded io_context; gives the allocations per counted step.
double allocations_per_call(std::function<asio::awaitable<void>()> step) {
  asio::io_context io(1);
  double per_call = 0;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (int i = 0; i < warm_up_calls; ++i)
          co_await step();
        bench::counted_allocations = 0;
        bench::counting_allocations = true;
        for (int i = 0; i < counted_calls; ++i)
          co_await step();
        bench::counting_allocations = false;
        per_call = static_cast<double>(bench::counted_allocations) / counted_calls;
        io.stop();  // pooled connections are still watched
      },
      asio::detached);
  io.run();
  return per_call;
}

double recall_call_allocations(const std::string& gateway_url) {
  std::shared_ptr<tools::ToolServer> server;
  const auto peer = std::make_shared<mcp::PeerInfo>();
  return allocations_per_call([&]() -> asio::awaitable<void> {
    if (!server) {
      const auto executor = co_await asio::this_coro::executor;
      server = *tools::ToolServer::create(tools::ServerExecutors{executor, executor, true},
                                          {gateway_url, std::string("bench-key"), {}});
    }
    auto message = mcp::decode_client_message(recall_line);
    auto& request = std::get<mcp::ClientRequest>(message);
    const auto id = request.id;
    const auto outcome = co_await mcp::answer_request(*server, std::move(request), {id, peer});
    auto frame = mcp::outcome_frame(id, outcome);
    if (frame.find("release pipeline") == std::string::npos) std::abort();
  });
}

double gateway_exchange_allocations(const std::string& gateway_url) {
  std::shared_ptr<http_client::Client> client;
  const json::Value body = {{"query", "how do we deploy"}, {"token_budget", 2048}, {"top_k", 5}};
  const auto address = tools::request_address(gateway_url, "/api/v1/recall");
  return allocations_per_call([&]() -> asio::awaitable<void> {
    if (!client) {
      client = *http_client::Client::create(co_await asio::this_coro::executor,
                                            http_client::ClientOptions{.serial_executor = true});
    }
    auto request = http_client::start_request(client, http_client::Method::post, address);
    request = tools::apply_api_key(std::move(request), std::string("bench-key"));
    auto sent = co_await http_client::send(http_client::with_json_body(std::move(request), body));
    auto text = co_await sent->read_body();
    if (!text) std::abort();
  });
}

}  // namespace

int main() {
  quillbox::test::FakeGateway gateway;
  gateway.set_default(quillbox::test::Answer(200, recall_answer));
  const auto call = recall_call_allocations(gateway.url());
  const auto exchange = gateway_exchange_allocations(gateway.url());
  std::printf("%s", fmt::format("recall_call_allocations: {:.1f} allocations\n"
                                "recall_gateway_exchange_allocations: {:.1f} allocations\n",
                                call, exchange)
                        .c_str());
}
