// A connection whose requests keep going to work on another worker moves to that worker, and
// goes on there with nothing lost: every request is answered in order, whole, including those
// that had arrived with an earlier one and were still unread when the connection moved.

#include "http_server/server.h"
#include "support/http_test_raw_client.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quillbox::test {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using namespace std::chrono_literals;

// Two workers, each run by a thread of its own, the way the program runs its connections.
class TwoWorkers {
 public:
  TwoWorkers() {
    for (std::size_t i = 0; i < contexts_.size(); ++i)
      threads_.emplace_back([this, i] { contexts_[i].run(); });
  }
  ~TwoWorkers() {
    for (auto& guard : guards_)
      guard.reset();
    for (auto& context : contexts_)
      context.stop();
    for (auto& thread : threads_)
      thread.join();
  }

  asio::io_context& context(std::size_t i) { return contexts_[i]; }
  std::vector<asio::any_io_executor> executors() {
    return {contexts_[0].get_executor(), contexts_[1].get_executor()};
  }
  // The worker whose thread runs this, or 2 for none.
  std::size_t running_here() {
    for (std::size_t i = 0; i < contexts_.size(); ++i) {
      if (contexts_[i].get_executor().running_in_this_thread()) return i;
    }
    return contexts_.size();
  }

 private:
  std::array<asio::io_context, 2> contexts_;
  std::array<asio::executor_work_guard<asio::io_context::executor_type>, 2> guards_{
      asio::make_work_guard(contexts_[0]), asio::make_work_guard(contexts_[1])};
  std::vector<std::thread> threads_;
};

// Says that every request's work ran on the worker other than the one the first request came
// in on, and answers with the request's body and the worker that read it.
class OtherWorkerHandler : public http_server::Handler {
 public:
  explicit OtherWorkerHandler(TwoWorkers& workers) : workers_(workers) {}

  asio::awaitable<http_server::Answer> handle(const http_server::Request& request,
                                              http_server::WorkHome& home) override {
    const auto here = workers_.running_here();
    if (first_ == unset) first_ = here;
    home.executor = workers_.executors()[1 - first_];
    http_server::Response response{http::status::ok, 11};
    response.body() =
        fmt::format("{} read by {}", request.body(), here == first_ ? "first" : "other");
    co_return response;
  }

 private:
  static constexpr std::size_t unset = 99;
  TwoWorkers& workers_;
  std::atomic<std::size_t> first_ = unset;
};

std::string post(int n) {
  const auto body = fmt::format("request {}", n);
  return fmt::format("POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Length: {}\r\n\r\n{}",
                     body.size(), body);
}

struct Case {
  const char* name;
  // All requests in one write, so that some are still unread when the connection moves.
  bool pipelined;
};

class HttpConnectionMove : public ::testing::TestWithParam<Case> {};

TEST_P(HttpConnectionMove, MovesAfterThreeAnswersAndAnswersEveryRequestThereInOrder) {
  TwoWorkers workers;
  asio::ip::tcp::acceptor acceptor(workers.context(0), {asio::ip::make_address_v4("127.0.0.1"), 0});
  const auto port = acceptor.local_endpoint().port();
  http_server::Mount mount{"/mcp", std::make_shared<OtherWorkerHandler>(workers)};
  asio::co_spawn(
      workers.context(0),
      http_server::run_http_server(std::move(acceptor), std::move(mount), {}, workers.executors()),
      asio::detached);

  constexpr int requests = 8;
  RawHttpClient client(port);
  std::string all;
  for (int n = 1; n <= requests; ++n)
    all += post(n);
  if (GetParam().pipelined) ASSERT_TRUE(client.send(all));
  for (int n = 1; n <= requests; ++n) {
    if (!GetParam().pipelined) ASSERT_TRUE(client.send(post(n)));
    const auto answer = client.read_answer(5s);
    ASSERT_EQ(answer.status, 200u) << "request " << n;
    const auto expected =
        fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n", answer.body.size());
    EXPECT_EQ(answer.head, expected);
    EXPECT_EQ(answer.body, fmt::format("request {} read by {}", n, n <= 3 ? "first" : "other"));
  }
  EXPECT_EQ(client.unread(), "");
}

INSTANTIATE_TEST_SUITE_P(Requests, HttpConnectionMove,
                         ::testing::Values(Case{"OneAfterAnother", false}, Case{"Pipelined", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillbox::test
