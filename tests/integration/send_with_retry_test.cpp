#include "render/gateway_messages.h"
#include "tools/gateway_reply.h"
#include "tools/gateway_request.h"
#include "tools/send_with_retry.h"
#include "support/fake_gateway.h"
#include "support/run_async.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using namespace std::chrono_literals;

namespace quillbox {
namespace {

using test::Answer;
using test::FakeGateway;
using test::Fault;
using test::run_async;

// What one call gave: the finished text, or the reply read from the response.
struct Outcome {
  std::optional<std::string> text;
  std::optional<tools::GatewayReply> reply;
  int builds = 0;
  std::chrono::steady_clock::duration took{};
};

asio::awaitable<Outcome> call_on(std::shared_ptr<http_client::Client> client,
                                 std::string gateway_url,
                                 std::optional<std::string> api_key = std::nullopt) {
  Outcome outcome;
  const auto start = std::chrono::steady_clock::now();
  auto sent = co_await tools::send_with_retry(gateway_url, [&] {
    ++outcome.builds;
    auto request = http_client::start_request(
        client, http_client::Method::post, tools::request_address(gateway_url, "/api/v1/recall"));
    return tools::apply_api_key(std::move(request), api_key);
  });
  if (!sent) {
    outcome.text = sent.error();
  } else {
    outcome.reply = co_await tools::read_reply(std::move(sent).value());
  }
  outcome.took = std::chrono::steady_clock::now() - start;
  co_return outcome;
}

std::shared_ptr<http_client::Client> make_client(const asio::any_io_executor& executor) {
  return *http_client::Client::create(executor);
}

Outcome call(const std::string& gateway_url,
             const std::optional<std::string>& api_key = std::nullopt) {
  return run_async([&]() -> asio::awaitable<Outcome> {
    co_return co_await call_on(make_client(co_await asio::this_coro::executor), gateway_url,
                               api_key);
  });
}

// The call's outcome, or nullopt when it had not ended after `limit`.
std::optional<Outcome> call_within(std::chrono::milliseconds limit,
                                   const std::string& gateway_url) {
  return run_async([&]() -> asio::awaitable<std::optional<Outcome>> {
    const auto client = make_client(co_await asio::this_coro::executor);
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto raced = co_await (call_on(client, gateway_url) || timer.async_wait(asio::use_awaitable));
    if (raced.index() != 0) co_return std::nullopt;
    co_return std::get<0>(std::move(raced));
  });
}

void expect_reply(const Outcome& outcome, std::uint16_t status, const std::string& body) {
  ASSERT_TRUE(outcome.reply) << outcome.text.value_or("");
  EXPECT_EQ(outcome.reply->status, status);
  EXPECT_EQ(outcome.reply->body, body);
}

void expect_one_pause(const Outcome& outcome) {
  EXPECT_EQ(outcome.builds, 2);
  EXPECT_GE(outcome.took, 2s);
  EXPECT_LT(outcome.took, 3s);  // two pauses would be 4
}

void expect_no_pause(const Outcome& outcome) {
  EXPECT_EQ(outcome.builds, 1);
  EXPECT_LT(outcome.took, 1s);
}

TEST(SendWithRetry, RetriesOnlyConnectFailuresAndTimeouts) {
  using Kind = http_client::SendErrorKind;
  const std::pair<Kind, bool> cases[] = {{Kind::connect, true},
                                         {Kind::timeout, true},
                                         {Kind::builder, false},
                                         {Kind::request, false},
                                         {Kind::redirect, false}};
  for (const auto& [kind, retried] : cases) {
    EXPECT_EQ(tools::is_retryable_send_error(http_client::SendError{kind, "http://gw/x"}), retried);
  }
}

TEST(SendWithRetry, ReturnsAnswersOtherThanBusyAtOnceWithTheirBodyRead) {
  FakeGateway gateway;
  Answer broken(500, "0123456789");
  broken.body_end = test::BodyEnd::broken;
  const struct {
    Answer answer;
    std::string body;
  } cases[] = {
      {Answer(200, "{\"brief\":\"b\"}"), "{\"brief\":\"b\"}"},
      {Answer(204), ""},
      {Answer(301, "moved nowhere"), "moved nowhere"},
      {Answer(404), ""},
      {Answer(429, "slow down"), "slow down"},
      {Answer(500, "line one\nline two"), "line one\nline two"},
      {Answer(501), ""},
      {Answer(505), ""},
      {Answer(599, "caf\xE9 \xC3\xA9"), "caf\xEF\xBF\xBD \xC3\xA9"},
      {broken, "no body"},
  };
  for (const auto& c : cases) {
    gateway.enqueue(c.answer);
    const auto outcome = call(gateway.url());
    expect_reply(outcome, c.answer.status, c.body);
    expect_no_pause(outcome);
  }
  EXPECT_EQ(gateway.requests().size(), std::size(cases));
}

TEST(SendWithRetry, RetriesABusyAnswerOnceAndReturnsTheSecondWhateverItIs) {
  const std::pair<Answer, Answer> cases[] = {
      {Answer(504, "timeout"), Answer(200, "ok")},
      {Answer(503, "busy"), Answer(503, "still busy")},
      {Answer(502, "bad"), Answer(500, "boom")},
  };
  for (const auto& [first, second] : cases) {
    FakeGateway gateway;
    gateway.enqueue(first);
    gateway.enqueue(second);
    const auto outcome = call(gateway.url());
    expect_reply(outcome, second.status, second.body);
    expect_one_pause(outcome);
    const auto requests = gateway.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_GE(requests[1].arrived - requests[0].arrived, 2s);
    EXPECT_EQ(requests[1].target, requests[0].target);
  }
}

TEST(SendWithRetry, ReturnsTheHeldBusyAnswerWhenTheRetryFails) {
  // The busy answer closes its connection, so the retry needs a new one.
  const Answer held(502, "held", {{"Connection", "close"}});
  {
    FakeGateway gateway;
    gateway.enqueue(held);
    gateway.enqueue(Fault::close_without_answer);
    const auto outcome = call(gateway.url());
    expect_reply(outcome, 502, "held");
    expect_one_pause(outcome);
  }
  std::optional<FakeGateway> gateway(std::in_place);
  const std::string url = gateway->url();
  gateway->enqueue(held);
  std::thread stopper([&] {
    ASSERT_TRUE(gateway->wait_for_requests(1));
    std::this_thread::sleep_for(500ms);  // the answer has gone out by then
    gateway.reset();
  });
  const auto outcome = call(url);
  stopper.join();
  expect_reply(outcome, 502, "held");
  expect_one_pause(outcome);
}

// Calls a gateway that comes up, with `reply` first in its queue, a second after the call
// found nothing listening.
Outcome call_while_gateway_starts(const std::string& gateway_url, std::uint16_t port,
                                  const test::Reply& reply) {
  std::optional<FakeGateway> gateway;
  std::thread starter([&] {
    std::this_thread::sleep_for(1s);
    gateway.emplace(port);
    gateway->enqueue(reply);
  });
  const auto outcome = call(gateway_url);
  starter.join();
  EXPECT_EQ(gateway->requests().size(), 1u);
  return outcome;
}

TEST(SendWithRetry, RetriesAFailedConnectionOnceAndThenSaysTheGatewayIsUnreachable) {
  const auto port = test::closed_port();
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  const auto answered = call_while_gateway_starts(url, port, Answer(503, "warming up"));
  expect_reply(answered, 503, "warming up");
  expect_one_pause(answered);

  const auto closed = call_while_gateway_starts(url, port, Fault::close_without_answer);
  EXPECT_EQ(closed.text, render::gateway_unreachable_message(url));
  expect_one_pause(closed);

  const std::string down = test::closed_port_url() + "/";
  const auto unreachable = call(down);
  EXPECT_EQ(unreachable.text, render::gateway_unreachable_message(down));
  expect_one_pause(unreachable);
}

TEST(SendWithRetry, EndsAtOnceWithTheClientsDescriptionForOtherFailures) {
  FakeGateway gateway;
  const std::string address = gateway.url() + "/api/v1/recall";
  gateway.enqueue(Fault::close_without_answer);
  const auto closed = call(gateway.url());
  EXPECT_EQ(closed.text, "request failed: error sending request for url (" + address + ")");
  expect_no_pause(closed);

  gateway.set_default(Answer(307, "", {{"Location", "/api/v1/recall"}}));
  const auto looping = call(gateway.url());
  EXPECT_EQ(looping.text, "request failed: error following redirect for url (" + address + ")");
  expect_no_pause(looping);
  const auto sent_so_far = gateway.requests().size();

  for (const auto& unbuilt : {call("not a url"), call(gateway.url(), "line\nfeed")}) {
    EXPECT_EQ(unbuilt.text, "request failed: builder error");
    expect_no_pause(unbuilt);
  }
  EXPECT_EQ(gateway.requests().size(), sent_so_far);
}

TEST(SendWithRetry, APeerThatDoesNotSpeakHttpEndsTheCallAtOnce) {
  for (const auto* greeting :
       {"SSH-2.0-OpenSSH_9.2\r\n", "220 mail.example ESMTP\r\n", "hello\n"}) {
    FakeGateway peer;
    peer.greet_each_connection(greeting);
    const auto greeted = call_within(5s, peer.url());
    ASSERT_TRUE(greeted) << greeting;
    EXPECT_EQ(greeted->text,
              "request failed: error sending request for url (" + peer.url() + "/api/v1/recall)");
    expect_no_pause(*greeted);
  }
}

TEST(SendWithRetry, APasswordInTheGatewayAddressIsShownAsStars) {
  FakeGateway gateway;
  gateway.enqueue(Fault::close_without_answer);
  const std::string with_password =
      "http://user:secret@127.0.0.1:" + std::to_string(gateway.port());
  const auto closed = call(with_password);
  EXPECT_EQ(closed.text,
            "request failed: error sending request for url (http://user:***@127.0.0.1:" +
                std::to_string(gateway.port()) + "/api/v1/recall)");
  EXPECT_EQ(gateway.requests().at(0).header("authorization"), "Basic dXNlcjpzZWNyZXQ=");

  const auto port = std::to_string(test::closed_port());
  const auto unreachable = call("http://user:secret@127.0.0.1:" + port);
  EXPECT_EQ(unreachable.text,
            render::gateway_unreachable_message("http://user:***@127.0.0.1:" + port));
}

TEST(SendWithRetry, AbandoningTheCallDuringThePauseSendsNoRetry) {
  FakeGateway gateway;
  gateway.enqueue(Answer(503));
  const auto raced = run_async([&]() -> asio::awaitable<std::size_t> {
    const auto client = make_client(co_await asio::this_coro::executor);
    asio::steady_timer timer(co_await asio::this_coro::executor, 500ms);
    auto result =
        co_await (call_on(client, gateway.url()) || timer.async_wait(asio::use_awaitable));
    co_return result.index();
  });
  EXPECT_EQ(raced, 1u);
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(gateway.requests().size(), 1u);
}

}  // namespace
}  // namespace quillbox
