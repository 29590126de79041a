// How a session answers a tool call that its transport's tie ends: with the call's own answer
// when it still gives one, as the session's end when it unwinds or never starts.

#include "errors/async_result.h"
#include "mcp/protocol/session.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace quillbox::mcp {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// The tool named "unwinds" throws when its wait is ended, "answers" answers "late" all the same;
// both wait an hour otherwise.
class WaitingService final : public Service {
 public:
  std::string_view instructions() const override { return ""; }
  ResultJson list_tools() const override { return {R"({"tools":[]})"}; }
  asio::awaitable<Outcome> call_tool(std::string name, std::optional<json::Value>,
                                     RequestContext) const override {
    SteadyTimer timer(co_await asio::this_coro::executor, 1h);
    if (name == "unwinds") {
      co_await timer.async_wait(asio::use_awaitable);
    } else {
      co_await timer.async_wait();
    }
    co_return ResultJson{R"({"late":true})"};
  }
};

class TestTie final : public CallTie {
 public:
  explicit TestTie(bool may_start) : may_start_(may_start) {}
  asio::cancellation_slot slot() override { return signal.slot(); }
  bool start() override { return may_start_; }
  void finish() override {}
  asio::cancellation_signal signal;

 private:
  bool may_start_;
};

// Hands in the handshake and one call, then ends the input; once the call waits, its tie's
// signal is emitted. Keeps every frame sent.
class ScriptedTransport final : public Transport {
 public:
  ScriptedTransport(std::string tool, std::shared_ptr<TestTie> tie) : tie_(std::move(tie)) {
    script_.push_back(ClientRequest{0, "initialize", json::Value::object()});
    script_.push_back(ClientNotification{"notifications/initialized", nullptr});
    script_.push_back(ClientRequest{7, "tools/call", {{"name", tool}}});
  }

  asio::awaitable<bool> receive(Incoming& into) override {
    if (script_.empty()) {
      asio::post(co_await asio::this_coro::executor,
                 [tie = tie_] { tie->signal.emit(asio::cancellation_type::terminal); });
      co_return false;
    }
    into.message = std::move(script_.front());
    script_.pop_front();
    co_return true;
  }
  asio::awaitable<Result<void>> send(RequestId, std::string frame) override {
    sent.push_back(std::move(frame));
    co_return Result<void>();
  }
  std::shared_ptr<CallTie> tie_call(const asio::any_io_executor&) override { return tie_; }
  void close() override {}

  std::vector<std::string> sent;

 private:
  std::shared_ptr<TestTie> tie_;
  std::deque<ClientMessage> script_;
};

TEST(SessionCallTie, EndedCallIsAnsweredByItsOwnOutcomeOrAsTheSessionsEnd) {
  const std::string ended = R"({"jsonrpc":"2.0","id":7,"error":{"code":-32603,)"
                            R"("message":"the session has ended"}})";
  const std::string late = R"({"jsonrpc":"2.0","id":7,"result":{"late":true}})";
  const struct {
    const char* name;
    std::string tool;
    bool may_start;
    std::string answer;
  } cases[] = {
      {"unwinds when ended", "unwinds", true, ended},
      {"answers although ended", "answers", true, late},
      {"tied after its session closed", "answers", false, ended},
  };
  for (const auto& c : cases) {
    asio::io_context io;
    auto tie = std::make_shared<TestTie>(c.may_start);
    auto transport = std::make_shared<ScriptedTransport>(c.tool, tie);
    asio::co_spawn(io, serve_session(std::make_shared<WaitingService>(), transport),
                   asio::detached);
    io.run_for(5s);
    ASSERT_EQ(transport->sent.size(), 2u) << c.name;
    EXPECT_EQ(transport->sent.back(), c.answer) << c.name;
  }
}

}  // namespace
}  // namespace quillbox::mcp
