// The built program over standard input/output when things go wrong around it: a gateway
// that dies or dawdles with many calls in flight, huge and malformed answers, and a client
// that stops reading.

#include "support/stdio_fault_client.h"
#include "render/gateway_messages.h"
#include "render/render_recall.h"
#include "mcp/stdio/read_gate.h"
#include "support/fake_gateway.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quillbox::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string log_path() {
  static int count = 0;
  return fmt::format("{}stdio_fault_{}_{}.log", ::testing::TempDir(), ::getpid(), ++count);
}

// The program with the gateway configured, past its handshake; its log kept in a file.
class Session {
 public:
  explicit Session(const std::string& gateway_url)
      : log_path_(log_path()),
        client_(QUILLBOX_BINARY,
                {"QUILLBOX_GATEWAY_URL=" + gateway_url, "QUILLBOX_API_KEY=k", "NO_COLOR=1"},
                log_path_) {
    send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":)"
         R"("2025-03-26","capabilities":{},"clientInfo":{"name":"e2e","version":"1"}}})");
    send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    EXPECT_TRUE(answer());
  }
  // Every run here ends normally once the input closes, whatever happened before.
  ~Session() {
    EXPECT_EQ(client_.wait(), 0);
    std::remove(log_path_.c_str());
  }

  void send(const std::string& line) { client_.write(line + "\n"); }
  void call_recall(int id, std::string_view query) {
    send(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":)"
                     R"({{"name":"quillbox_recall","arguments":{{"query":"{}"}}}}}})",
                     id, query));
  }
  std::optional<std::string> answer(std::chrono::milliseconds timeout = 10s) {
    return client_.read_line(timeout);
  }
  // `count` answers, in whatever order they come.
  std::multiset<std::string> answers(int count, std::chrono::milliseconds timeout) {
    std::multiset<std::string> lines;
    const auto deadline = Clock::now() + timeout;
    for (int i = 0; i < count; ++i) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      const auto line = answer(std::max(left, 0ms));
      if (!line) break;
      lines.insert(*line);
    }
    return lines;
  }

  void stop_reading() { client_.close_output(); }
  int finish() { return client_.wait(); }

  // The log lines so far without their time stamps.
  std::vector<std::string> log_messages() const {
    std::ifstream file(log_path_);
    std::vector<std::string> messages;
    for (std::string line; std::getline(file, line);) {
      const auto text = line.find_first_not_of(' ', line.find(' '));
      messages.push_back(text == std::string::npos ? line : line.substr(text));
    }
    return messages;
  }

 private:
  std::string log_path_;
  StdioClient client_;
};

std::string text_answer(int id, std::string_view text) {
  return fmt::format(
      R"({{"jsonrpc":"2.0","id":{},"result":{{"content":[{{"type":"text","text":{}}}],"isError":false}}}})",
      id, nlohmann::json(text).dump());
}

std::multiset<std::string> recall_answers(int first, int last, std::string_view text) {
  std::multiset<std::string> lines;
  for (int id = first; id <= last; ++id)
    lines.insert(text_answer(id, text));
  return lines;
}

TEST(StdioFaults, GatewayKilledWithCallsInFlightAnswersEveryCallWithinItsRetry) {
  auto gateway = std::make_unique<FakeGateway>();
  Answer never_in_time(200, R"({"brief":"late","hits":1})");
  never_in_time.delay = 60s;
  gateway->set_default(never_in_time);
  const auto url = gateway->url();
  Session session(url);
  constexpr int calls = 20;
  for (int id = 1; id <= calls; ++id)
    session.call_recall(id, "q");
  ASSERT_TRUE(gateway->wait_for_requests(calls));

  gateway.reset();
  // Connections that break after they were set up are not tried again: each call answers
  // at once.
  const auto killed = Clock::now();
  EXPECT_EQ(session.answers(calls, 5s),
            recall_answers(1, calls,
                           fmt::format("request failed: error sending request for url ({})",
                                       url + "/api/v1/recall")));
  EXPECT_LT(Clock::now() - killed, 2s);

  // With nothing listening any more, a new call is tried again after the pause, then gives up.
  const auto sent = Clock::now();
  session.call_recall(calls + 1, "q");
  EXPECT_EQ(session.answer(), text_answer(calls + 1, render::gateway_unreachable_message(url)));
  EXPECT_GE(Clock::now() - sent, 2s);
  EXPECT_LT(Clock::now() - sent, 5s);
}

// Input that ends while gateway exchanges run on several workers: the calls go unanswered and
// the process ends as usual, however the workers held them.
TEST(StdioFaults, InputThatEndsWithGatewayCallsInFlightEndsTheProcessNormally) {
  FakeGateway gateway;
  Answer slow(200, R"({"brief":"slow","hits":1})");
  slow.delay = 50ms;
  gateway.set_default(slow);
  Session session(gateway.url());
  for (int id = 1; id <= 300; ++id)
    session.call_recall(id, "q");
  EXPECT_EQ(session.finish(), 0);
}

TEST(StdioFaults, PingIsAnsweredAtOnceWhileHundredCallsWaitTenSecondsForTheGateway) {
  FakeGateway gateway;
  const std::string body = R"({"brief":"slow","hits":1})";
  Answer slow(200, body);
  slow.delay = 10s;
  gateway.set_default(slow);
  Session session(gateway.url());
  constexpr int calls = 100;
  for (int id = 1; id <= calls; ++id)
    session.call_recall(id, "q");
  ASSERT_TRUE(gateway.wait_for_requests(calls, 9s));

  const auto asked = Clock::now();
  session.send(R"({"jsonrpc":"2.0","id":"ping","method":"ping"})");
  EXPECT_EQ(session.answer(2s), R"({"jsonrpc":"2.0","id":"ping","result":{}})");
  EXPECT_LT(Clock::now() - asked, 500ms);
  EXPECT_EQ(session.answers(calls, 15s),
            recall_answers(1, calls, render::render_recall(200, body)));
}

TEST(StdioFaults, TenMebibyteAnswerLeavesWholeAndTheAnswerAfterItStaysIntact) {
  std::string brief;
  while (brief.size() < (std::size_t{10} << 20))
    brief += "Deploy \"step\" \u2192 tag, then promote.\n";
  const auto body = nlohmann::json({{"brief", brief}, {"hits", 1}}).dump();
  FakeGateway gateway;
  gateway.set_default(Answer(200, body));
  Session session(gateway.url());

  session.call_recall(1, "everything");
  ASSERT_TRUE(gateway.wait_for_requests(1));
  // Not read for a while, so that the answer fills the pipe and the ping's answer has to
  // wait behind it.
  std::this_thread::sleep_for(300ms);
  session.send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  const std::multiset<std::string> expected = {text_answer(1, render::render_recall(200, body)),
                                               R"({"jsonrpc":"2.0","id":2,"result":{}})"};
  EXPECT_TRUE(session.answers(2, 30s) == expected);
}

// Pings answered while an answer the client has not read yet fills the pipe wait in the writer,
// their calls counted as running until they are written: more of them than may run at once are
// read as the client takes the answers, and answered in order.
TEST(StdioFaults, PingsWaitingBehindAnUnreadAnswerAreReadPastTheRunningCallsBound) {
  const auto body =
      nlohmann::json({{"brief", std::string(std::size_t{1} << 20, 'b')}, {"hits", 1}});
  FakeGateway gateway;
  gateway.set_default(Answer(200, body.dump()));
  Session session(gateway.url());
  session.call_recall(1, "everything");
  ASSERT_TRUE(gateway.wait_for_requests(1));
  std::this_thread::sleep_for(300ms);
  constexpr int pings = static_cast<int>(mcp::max_running_calls) + 100;
  std::vector<std::string> expected;
  for (int id = 2; id < pings + 2; ++id) {
    session.send(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"ping"}})", id));
    expected.push_back(fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":{{}}}})", id));
  }
  const auto recall = text_answer(1, render::render_recall(200, body.dump()));
  int recalls = 0;
  std::vector<std::string> pinged;
  for (int i = 0; i < pings + 1; ++i) {
    auto line = session.answer();
    ASSERT_TRUE(line) << "answer " << i;
    if (*line == recall) {
      ++recalls;
    } else {
      pinged.push_back(std::move(*line));
    }
  }
  EXPECT_EQ(recalls, 1);
  EXPECT_EQ(pinged, expected);
}

TEST(StdioFaults, InvalidUtf8BodiesAreAnsweredWithReplacementCharacters) {
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string read_as;
  };
  const std::string replacement = "\xEF\xBF\xBD";
  const std::vector<Case> cases = {
      {200, "{\"brief\":\"caf\xE9 au lait\",\"hits\":1}",
       "{\"brief\":\"caf" + replacement + " au lait\",\"hits\":1}"},
      {200, "plain \xFF\xFE text", "plain " + replacement + replacement + " text"},
      {500, "cut \xE2\x82", "cut " + replacement},
  };
  FakeGateway gateway;
  for (const auto& each : cases)
    gateway.enqueue(Answer(each.status, each.body));
  Session session(gateway.url());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const int id = static_cast<int>(i) + 1;
    session.call_recall(id, "q");
    const auto line = session.answer();
    ASSERT_TRUE(line);
    EXPECT_TRUE(nlohmann::json::accept(*line)) << *line;
    EXPECT_EQ(*line, text_answer(id, render::render_recall(cases[i].status, cases[i].read_as)));
  }
}

TEST(StdioFaults, ClientThatStopsReadingLeavesTheProcessServingUntilItsInputEnds) {
  FakeGateway gateway;
  Answer slow(200, R"({"brief":"unread","hits":1})");
  slow.delay = 300ms;
  gateway.set_default(slow);
  Session session(gateway.url());
  for (int id = 1; id <= 5; ++id)
    session.call_recall(id, "q");
  session.stop_reading();
  ASSERT_TRUE(gateway.wait_for_requests(5));

  // Still reading its input and calling the gateway.
  session.call_recall(6, "q");
  ASSERT_TRUE(gateway.wait_for_requests(6));
  const std::string failed_write = "WARN mcp::service: Error sending response error=Broken pipe";
  const auto failures = [&] {
    const auto messages = session.log_messages();
    return std::count(messages.begin(), messages.end(), failed_write);
  };
  for (const auto until = Clock::now() + 5s; failures() < 6 && Clock::now() < until;)
    std::this_thread::sleep_for(20ms);

  EXPECT_EQ(session.finish(), 0);
  EXPECT_EQ(failures(), 6);
  const auto messages = session.log_messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(messages.end() - 2, messages.end()),
            (std::vector<std::string>{"INFO mcp::service: input stream terminated",
                                      "INFO mcp::service: serve finished reason=Closed"}));
}

}  // namespace
}  // namespace quillbox::test
