// A thousand calls started at once against a gateway that answers each first attempt with
// 503 and the retry with 200. Every call pauses 2 seconds on a timer of its own, so the
// whole batch should take one pause plus a little, not a thousand pauses one after another.

#include "tools/gateway_reply.h"
#include "tools/gateway_request.h"
#include "tools/send_with_retry.h"
#include "support/fake_gateway.h"
#include "support/run_async.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <vector>

namespace asio = boost::asio;
using namespace quillbox;

namespace {

asio::awaitable<std::uint16_t> retried_call(std::shared_ptr<http_client::Client> client,
                                            std::string gateway_url) {
  auto sent = co_await tools::send_with_retry(gateway_url, [&] {
    return http_client::start_request(client, http_client::Method::get,
                                      tools::request_address(gateway_url, "/health/ready"));
  });
  if (!sent) co_return 0;
  co_return (co_await tools::read_reply(std::move(sent).value())).status;
}

// The number of calls that ended with the retry's 200.
asio::awaitable<std::int64_t> run_batch(std::string gateway_url, std::int64_t calls) {
  const auto executor = co_await asio::this_coro::executor;
  auto client = *http_client::Client::create(executor);
  using Call =
      decltype(asio::co_spawn(executor, retried_call(client, gateway_url), asio::deferred));
  std::vector<Call> batch;
  for (std::int64_t i = 0; i < calls; ++i) {
    batch.push_back(asio::co_spawn(executor, retried_call(client, gateway_url), asio::deferred));
  }
  auto [order, failures, statuses] =
      co_await asio::experimental::make_parallel_group(std::move(batch))
          .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  std::int64_t retried = 0;
  for (const auto status : statuses)
    retried += status == 200 ? 1 : 0;
  co_return retried;
}

void BM_ConcurrentCallsEachRetriedOnce(benchmark::State& state) {
  const std::int64_t calls = state.range(0);
  quillbox::test::FakeGateway gateway;
  std::int64_t retried = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::int64_t i = 0; i < calls; ++i)
      gateway.enqueue(quillbox::test::Answer(503));
    state.ResumeTiming();
    retried = quillbox::test::run_async([&] { return run_batch(gateway.url(), calls); });
  }
  state.counters["calls"] = static_cast<double>(calls);
  state.counters["retried_to_200"] = static_cast<double>(retried);
  state.counters["requests_per_batch"] =
      static_cast<double>(gateway.requests().size()) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_ConcurrentCallsEachRetriedOnce)
    ->Arg(1000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
