// The client's own cost per request against a gateway that answers at once: requests per
// second with one request at a time (one pooled connection) and with 64 at a time (64
// connections), beside the same request bytes written and read on a plain blocking socket;
// and the processor time the client spends per request, measured on the one thread that
// runs it. The gateway runs in the same process on a thread of its own, so its work is part
// of the round-trip figures; the batch of requests per iteration keeps the runtime's
// start-up out of them.

#include "http_client/client.h"
#include "plain_http_exchange.h"
#include "support/fake_gateway.h"
#include "support/run_async.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/format.h>

#include <ctime>
#include <set>
#include <vector>

namespace asio = boost::asio;
using namespace quillbox;

namespace {

constexpr std::int64_t requests_per_batch = 2048;

// Sends `count` requests one after another; the number answered 200 with the whole body.
asio::awaitable<std::int64_t> worker(std::shared_ptr<http_client::Client> client,
                                     std::string address, std::int64_t count) {
  std::int64_t answered = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    auto sent = co_await http_client::send(
        http_client::start_request(client, http_client::Method::get, address));
    if (!sent) continue;
    const auto body = co_await sent->read_body();
    answered += sent->status() == 200 && body ? 1 : 0;
  }
  co_return answered;
}

asio::awaitable<std::int64_t> run_batch(std::shared_ptr<http_client::Client> client,
                                        std::string address, std::int64_t in_flight) {
  const auto executor = co_await asio::this_coro::executor;
  using Worker = decltype(asio::co_spawn(executor, worker(client, address, 0), asio::deferred));
  std::vector<Worker> workers;
  for (std::int64_t i = 0; i < in_flight; ++i) {
    workers.push_back(asio::co_spawn(
        executor, worker(client, address, requests_per_batch / in_flight), asio::deferred));
  }
  auto [order, failures, answered] =
      co_await asio::experimental::make_parallel_group(std::move(workers))
          .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  std::int64_t total = 0;
  for (const auto count : answered)
    total += count;
  co_return total;
}

void BM_RequestsOnPooledConnections(benchmark::State& state) {
  const std::int64_t in_flight = state.range(0);
  quillbox::test::FakeGateway gateway;
  const std::string address = gateway.url() + "/health/ready";
  std::int64_t answered = 0;
  for (auto _ : state) {
    answered += quillbox::test::run_async([&]() -> asio::awaitable<std::int64_t> {
      auto client = *http_client::Client::create(co_await asio::this_coro::executor);
      co_return co_await run_batch(client, address, in_flight);
    });
  }
  state.SetItemsProcessed(answered);
  std::set<std::size_t> connections;
  for (const auto& request : gateway.requests())
    connections.insert(request.connection);
  state.counters["connections_per_batch"] =
      static_cast<double>(connections.size()) / static_cast<double>(state.iterations());
}

void BM_PlainSocketRoundTrip(benchmark::State& state) {
  quillbox::test::FakeGateway gateway;
  PlainHttpExchange plain(
      gateway.port(),
      fmt::format("GET /health/ready HTTP/1.1\r\nHost: 127.0.0.1:{}\r\naccept: */*\r\n\r\n",
                  gateway.port()));
  std::int64_t answered = 0;
  for (auto _ : state) {
    for (std::int64_t i = 0; i < requests_per_batch; ++i)
      answered += plain.send() == "{}" ? 1 : 0;
  }
  state.SetItemsProcessed(answered);
}

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The client runs on this thread alone, so this thread's processor time is the client's.
void BM_ClientCpuPerRequest(benchmark::State& state) {
  const std::int64_t in_flight = state.range(0);
  quillbox::test::FakeGateway gateway;
  const std::string address = gateway.url() + "/health/ready";
  std::int64_t answered = 0;
  double cpu = 0;
  for (auto _ : state) {
    answered += quillbox::test::run_async(
        [&]() -> asio::awaitable<std::int64_t> {
          auto client = *http_client::Client::create(co_await asio::this_coro::executor);
          co_await run_batch(client, address, in_flight);  // fills the pool
          const double start = thread_cpu_seconds();
          const auto count = co_await run_batch(client, address, in_flight);
          cpu += thread_cpu_seconds() - start;
          co_return count;
        },
        1);
  }
  state.SetItemsProcessed(answered);
  state.counters["per_request_cpu"] =
      cpu / static_cast<double>(std::max<std::int64_t>(answered, 1));
}

}  // namespace

BENCHMARK(BM_PlainSocketRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientCpuPerRequest)->Arg(1)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestsOnPooledConnections)
    ->Arg(1)
    ->Arg(64)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
