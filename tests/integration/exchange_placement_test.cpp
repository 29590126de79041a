// Overlapping gateway exchanges of one session spread over other workers, each through the
// worker's own client, and every call still gets the answer to its own request: a resend under
// the retry rule and a delete on a client of its own included, in the same bytes as at home.

#include "http_client/client.h"
#include "support/fake_gateway.h"
#include "tools/exchange_placement.h"
#include "tools/gateway.h"
#include "tools/tool_result.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace quillbox::tools {
namespace {

namespace asio = boost::asio;
using test::Answer;
using test::FakeGateway;

// An io_context run by a thread of its own, as a worker of the program.
struct Worker {
  Worker() : thread([this] { context.run(); }) {}
  ~Worker() {
    guard.reset();
    thread.join();
  }

  asio::io_context context{1};
  asio::executor_work_guard<asio::io_context::executor_type> guard{context.get_executor()};
  std::thread thread;
};

std::shared_ptr<http_client::Client> serial_client(asio::io_context& context) {
  return *http_client::Client::create(context.get_executor(), {.serial_executor = true});
}

TEST(ExchangePlacement, OverlappingCallsSpreadAndEachGetsItsOwnAnswer) {
  constexpr std::size_t calls = 6;
  constexpr std::size_t resent = 2;   // the arrival answered 503, sent again after the pause
  constexpr std::size_t deleted = 3;  // the call that is a delete
  FakeGateway gateway;
  for (std::size_t arrival = 0; arrival <= calls; ++arrival)
    gateway.enqueue(arrival == resent ? Answer(503, "busy")
                                      : Answer(200, fmt::format("r{}", arrival)));
  Worker session;
  std::array<Worker, 2> others;
  std::array<std::thread::id, calls> made_on;
  std::vector<std::future<std::string>> results;
  {
    const Gateway spread(
        gateway.url(), std::nullopt, serial_client(session.context), {},
        std::make_shared<ExchangePlacement>(std::vector<ExchangeWorker>{
            {others[0].context.get_executor(), serial_client(others[0].context)},
            {others[1].context.get_executor(), serial_client(others[1].context)}}));
    const auto call = [&](std::size_t i) -> asio::awaitable<std::string> {
      const auto path = fmt::format("/call/{}", i);
      AnswerText answer = [&made_on, i](GatewayReply reply) {
        made_on[i] = std::this_thread::get_id();
        return reply.body;
      };
      auto text = co_await (i == deleted ? spread.del(path, {}, std::move(answer))
                                         : spread.get(path, {}, std::move(answer)));
      co_return std::move(text).into_result().text;
    };
    // Started together on the session, so none can end before the last has begun.
    std::promise<std::vector<std::future<std::string>>> started;
    asio::post(session.context, [&] {
      std::vector<std::future<std::string>> futures;
      for (std::size_t i = 0; i < calls; ++i)
        futures.push_back(asio::co_spawn(session.context, call(i), asio::use_future));
      started.set_value(std::move(futures));
    });
    results = started.get_future().get();
    for (auto& result : results)
      result.wait();
  }
  // Each call's answer is the reply to its own last request.
  std::map<std::string, std::size_t> last_arrival;
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), calls + 1);
  for (std::size_t arrival = 0; arrival < requests.size(); ++arrival)
    last_arrival[requests[arrival].target] = arrival;
  EXPECT_EQ(requests[last_arrival["/call/3"]].method, "DELETE");
  for (std::size_t i = 0; i < calls; ++i) {
    const auto expected = fmt::format("r{}", last_arrival[fmt::format("/call/{}", i)]);
    EXPECT_EQ(results[i].get(), tool_text_result(expected).text) << "call " << i;
  }
  // The first found none in flight and stayed home; the rest took the workers in turn.
  EXPECT_EQ(made_on[0], session.thread.get_id());
  for (std::size_t i = 1; i < calls; ++i)
    EXPECT_EQ(made_on[i], others[(i - 1) % others.size()].thread.get_id()) << "call " << i;
}

}  // namespace
}  // namespace quillbox::tools
