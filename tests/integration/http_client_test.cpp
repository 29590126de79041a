/*
 * Exercises the client end to end against FakeGateway. It covers the exact head and body bytes
 * each method sends, how failures without an answer are classified, redirect following, a body
 * that breaks off, many concurrent calls, and what cancelling a call or destroying its io_context
 * does to its connection. Cancellation is tested by racing an exchange against a timer. The test
 * then checks that the gateway sees no open connection and that the same client still answers a
 * further call.
 */
#include "http_client/client.h"
#include "http_client/url_encoding.h"
#include "support/client_exchange.h"
#include "support/fake_gateway.h"
#include "support/run_async.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using namespace std::chrono_literals;

namespace quillbox::http_client {
namespace {

using test::Answer;
using test::BodyEnd;
using test::Build;
using test::Exchange;
using test::exchange;
using test::exchange_on;
using test::FakeGateway;
using test::Fault;
using test::get;
using test::make_client;
using test::run_async;

TEST(HttpClient, SendsEachMethodWithItsHeadersAndBodyBytes) {
  FakeGateway gateway;
  const std::string host = fmt::format("Host: 127.0.0.1:{}\r\n", gateway.port());
  const auto body = json::Value::object({{"name", "n"}, {"content", "c"}});
  const struct {
    Build build;
    std::string head;
    std::string body;
  } cases[] = {
      {[&](const std::shared_ptr<Client>& client) {
         auto request = start_request(client, Method::post, gateway.url() + "/api/v1/recall");
         // Header order on the wire is Host, the caller's headers, content-type, accept, then
         // Content-Length. The body serializes content before name, in 26 bytes.
         return with_json_body(with_header(std::move(request), {"authorization", "Bearer "}), body);
       },
       "POST /api/v1/recall HTTP/1.1\r\n" + host +
           "authorization: Bearer \r\ncontent-type: application/json\r\naccept: */*\r\n"
           "Content-Length: 26\r\n\r\n",
       R"({"content":"c","name":"n"})"},
      {[&](const std::shared_ptr<Client>& client) {
         auto request =
             start_request(client, Method::get, gateway.url() + "//api/v1/graph/neighbors");
         // The bytes 0x80 and 0xFF in a header value are expected on the wire unchanged.
         request = with_header(std::move(request), {"authorization", "Bearer k\x80\xFF"});
         // In the query a space becomes + and & becomes %26. The doubled slash in the path is kept
         // as given.
         return with_query(std::move(request), {{"depth", "2"}, {"entity", "a b&c"}});
       },
       "GET //api/v1/graph/neighbors?depth=2&entity=a+b%26c HTTP/1.1\r\n" + host +
           "authorization: Bearer k\x80\xFF\r\naccept: */*\r\n\r\n",
       ""},
      {[&](const std::shared_ptr<Client>& client) {
         auto request = start_request(client, Method::put, gateway.url() + "/api/v1/skills/s-1");
         return with_json_body(std::move(request), body);
       },
       "PUT /api/v1/skills/s-1 HTTP/1.1\r\n" + host +
           "content-type: application/json\r\naccept: */*\r\nContent-Length: 26\r\n\r\n",
       R"({"content":"c","name":"n"})"},
      {[&](const std::shared_ptr<Client>& client) {
         auto request =
             start_request(client, Method::post, gateway.url() + "/api/v1/graph/hydrate");
         // A POST without a body still sends Content-Length: 0, while the GET and DELETE cases
         // send none.
         return with_query(std::move(request), {{"dry_run", "true"}});
       },
       "POST /api/v1/graph/hydrate?dry_run=true HTTP/1.1\r\n" + host +
           "accept: */*\r\nContent-Length: 0\r\n\r\n",
       ""},
      {[&](const std::shared_ptr<Client>& client) {
         return start_request(client, Method::delete_,
                              gateway.url() + "/api/v1/capsules/" + encode_path_segment("a/b c"));
       },
       "DELETE /api/v1/capsules/a%2Fb%20c HTTP/1.1\r\n" + host + "accept: */*\r\n\r\n", ""},
  };
  for (const auto& c : cases) {
    const auto result = exchange(c.build);
    EXPECT_FALSE(result.error) << c.head;
    EXPECT_EQ(result.body, "{}");
  }
  const auto requests = gateway.requests();
  // Requests are matched to cases by index, which holds because each exchange finishes before the
  // next case is sent.
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].head, cases[i].head);
    EXPECT_EQ(requests[i].body, cases[i].body);
  }
}

TEST(HttpClient, FailuresWithoutAResponseAreClassifiedAndNameTheAddress) {
  FakeGateway gateway;
  const std::string url = gateway.url() + "/x?q=1";
  const std::string down = test::closed_port_url() + "/x";
  // The 302 to its own address loops. The 301 points at an ftp address. The closed port refuses
  // the connection. "no address" fails while the request is built.
  const struct {
    std::optional<test::Reply> reply;
    std::string address;
    SendErrorKind kind;
    std::string description;
  } cases[] = {
      {Fault::close_without_answer, url, SendErrorKind::request,
       "error sending request for url (" + url + ")"},
      {std::nullopt, down, SendErrorKind::connect, "error sending request for url (" + down + ")"},
      {Answer(302, "", {{"Location", "/x?q=1"}}), url, SendErrorKind::redirect,
       "error following redirect for url (" + url + ")"},
      {Answer(301, "", {{"Location", "ftp://127.0.0.1/"}}), url, SendErrorKind::redirect,
       "error following redirect for url (" + url + ")"},
      {std::nullopt, "no address", SendErrorKind::builder, "builder error"},
  };
  // Across all cases the gateway sees 13 requests. That is one for the fault, eleven for the loop
  // (the first request plus ten followed redirects) and one for the ftp redirect. The closed-port
  // and builder cases never reach it.
  for (const auto& c : cases) {
    // A redirect loop takes the same answer on every lap.
    if (c.reply)
      gateway.set_default(std::get_if<Answer>(&*c.reply) ? std::get<Answer>(*c.reply) : Answer());
    // A Fault is queued for the next request only, while an Answer serves as the default for every
    // request, including each lap of the loop.
    if (c.reply && std::holds_alternative<Fault>(*c.reply)) gateway.enqueue(*c.reply);
    const auto result = exchange(get(c.address));
    ASSERT_TRUE(result.error) << c.description;
    EXPECT_EQ(result.error->kind, c.kind) << c.description;
    EXPECT_EQ(result.error->description(), c.description);
  }
  // The loop was given up after the tenth redirect.
  EXPECT_EQ(gateway.requests().size(), 1u + 11u + 1u);
}

TEST(HttpClient, FollowsRedirectsToTheFinalAnswer) {
  FakeGateway gateway;
  gateway.enqueue(Answer(302, "moved", {{"Location", "/second"}}));
  // An absolute Location on the same gateway is followed just like the relative one.
  gateway.enqueue(Answer(307, "", {{"Location", gateway.url() + "/third"}}));
  gateway.enqueue(Answer(404, "gone"));
  const auto result = exchange(get(gateway.url() + "/first"));
  // The 404 ends the chain as a normal answer, not an error, and the 302's body moved is not
  // returned.
  EXPECT_EQ(result.status, 404);
  EXPECT_EQ(result.body, "gone");
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/first");
  EXPECT_EQ(requests[1].target, "/second");
  EXPECT_EQ(requests[2].target, "/third");
}

TEST(HttpClient, KeepsTheStatusWhenTheBodyBreaksOff) {
  FakeGateway gateway;
  Answer broken(503, "0123456789");
  broken.body_end = BodyEnd::broken;
  gateway.enqueue(broken);
  const auto result = exchange(get(gateway.url() + "/x"));
  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.status, 503);
  // The status survives with no body, and no error is reported.
  EXPECT_EQ(result.body, std::nullopt);
}

TEST(HttpClient, RunsManyRequestsAtOnce) {
  FakeGateway gateway;
  Answer slow(200, "slow");
  slow.delay = 500ms;
  gateway.set_default(slow);
  // 200 calls delayed 500ms each would take 100s one at a time, so finishing under 2s shows they
  // overlapped.
  constexpr int count = 200;
  const auto took = run_async([&]() -> asio::awaitable<std::chrono::steady_clock::duration> {
    const auto client = make_client(co_await asio::this_coro::executor);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::future<Exchange>> calls;
    for (int i = 0; i < count; ++i) {
      calls.push_back(asio::co_spawn(co_await asio::this_coro::executor,
                                     exchange_on(client, get(gateway.url() + "/slow")),
                                     asio::use_future));
    }
    for (auto& call : calls) {
      // Polling with a short timer yields to the executor, so the spawned exchanges keep running
      // instead of the thread blocking in get().
      while (call.wait_for(0s) != std::future_status::ready) {
        asio::steady_timer tick(co_await asio::this_coro::executor, 10ms);
        co_await tick.async_wait(asio::use_awaitable);
      }
      EXPECT_EQ(call.get().body, "slow");
    }
    co_return std::chrono::steady_clock::now() - start;
  });
  EXPECT_EQ(gateway.requests().size(), static_cast<std::size_t>(count));
  EXPECT_LT(took, 2s);
}

// Races the exchange against a timer that cancels it once the gateway holds the request.
Exchange abandoned_exchange(FakeGateway& gateway, Build build, ClientOptions options,
                            unsigned threads) {
  return run_async(
      [&]() -> asio::awaitable<Exchange> {
        const auto client = make_client(co_await asio::this_coro::executor, options);
        asio::steady_timer timer(co_await asio::this_coro::executor, 300ms);
        // The || operator yields a variant of whichever side finished first. Index 1 is the timer,
        // and the losing exchange is cancelled.
        auto raced = co_await (exchange_on(client, build) || timer.async_wait(asio::use_awaitable));
        EXPECT_EQ(raced.index(), 1u);
        // No open connection at the gateway shows that the cancelled exchange's connection was
        // closed, not pooled.
        EXPECT_TRUE(gateway.wait_for_open_connections(0));
        // The client is still usable afterwards.
        co_return co_await exchange_on(client, get(gateway.url() + "/after"));
      },
      threads);
}

// Abandons a call waiting for the head, then one waiting for the body, each followed by a call
// that the client still answers.
void expect_abandoned_calls_close_their_connections(ClientOptions options, unsigned threads) {
  FakeGateway gateway;
  Answer stalled(200, "0123456789");
  stalled.body_end = BodyEnd::stalled;
  // The first round gets no answer, so the call is cancelled while waiting for the head. The
  // second round gets a stalled body, so it is cancelled while reading the body.
  for (const test::Reply& reply : {test::Reply(Fault::never_answer), test::Reply(stalled)}) {
    gateway.enqueue(reply);
    const auto after = abandoned_exchange(gateway, get(gateway.url() + "/x"), options, threads);
    EXPECT_EQ(after.body, "{}");
    // A follow-up taking under 1s shows it was not held up by the abandoned connection.
    EXPECT_LT(after.took, 1s);
  }
  // Two abandoned requests plus two follow-ups.
  EXPECT_EQ(gateway.requests().size(), 4u);
}

TEST(HttpClient, CancellingACallClosesItsConnectionWaitingForTheHeadOrTheBody) {
  // Four threads run the client here, while the serial-executor case below uses one.
  expect_abandoned_calls_close_their_connections({}, 4);
}

// A caller on the serial client's own executor runs the exchange's steps itself, so the
// cancellation reaches their operations rather than a spawned coroutine.
TEST(HttpClient, CancellingACallOnTheClientsOwnSerialExecutorClosesItsConnection) {
  expect_abandoned_calls_close_their_connections(ClientOptions{.serial_executor = true}, 1);
}

TEST(HttpClient, DestroyingTheRuntimeMidRequestReleasesTheConnection) {
  FakeGateway gateway;
  gateway.enqueue(Fault::never_answer);
  {
    asio::io_context io;
    // The exchange is detached, so nothing waits for its result while it is left mid-request.
    asio::co_spawn(io, exchange_on(make_client(io.get_executor()), get(gateway.url() + "/x")),
                   asio::detached);
    std::thread runner([&] { io.run(); });
    // Stopping only after the gateway holds the request leaves the call mid-request.
    ASSERT_TRUE(gateway.wait_for_requests(1));
    // io.stop() leaves the exchange suspended. Destroying the io_context at the end of this block
    // destroys its pending work, including the exchange and its socket.
    io.stop();
    runner.join();
  }
  // The gateway sees the connection closed once the io_context is gone.
  EXPECT_TRUE(gateway.wait_for_open_connections(0));
}

}  // namespace
}  // namespace quillbox::http_client
