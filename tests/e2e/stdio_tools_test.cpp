// Tool calls over the built program's standard input/output, against the fake gateway: the
// whole road from a client's line to the gateway and back.

#include "support/child_process.h"
#include "support/fake_gateway.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <set>
#include <string>
#include <thread>

namespace quillbox::test {
namespace {

using namespace std::chrono_literals;

// The program with the gateway configured, past its handshake.
class Session {
 public:
  // Starts the built program with the fake gateway's address and the key "k", sends the handshake,
  // and consumes its one reply, so every later line read is an answer to a test's own request.
  explicit Session(const FakeGateway& gateway)
      : child_(QUILLBOX_BINARY, test_environment({{"QUILLBOX_GATEWAY_URL", gateway.url()},
                                                  {"QUILLBOX_API_KEY", "k"}})) {
    // The initialize request and the initialized notification go in one write; each frame ends
    // with a newline, as every frame this class writes does.
    child_.write_stdin(
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
        R"("capabilities":{},"clientInfo":{"name":"e2e","version":"1"}}})"
        "\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
        "\n");
    // Only the initialize request carries an id, so exactly one line answers the handshake; an
    // empty optional means the program closed its output first.
    EXPECT_TRUE(child_.read_stdout_line());
  }
  // Closing input ends the session, and the program must then exit with status 0.
  ~Session() {
    child_.close_stdin();
    EXPECT_EQ(child_.wait(), 0);
  }

  // Builds a tools/call frame; the doubled braces are fmt escapes, and tool and arguments are
  // pasted in unescaped, so arguments must already be JSON object text.
  void call(int id, std::string_view tool, std::string_view arguments) {
    child_.write_stdin(fmt::format(
        R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"{}","arguments":{}}}}})"
        "\n",
        id, tool, arguments));
  }
  void send(const std::string& line) { child_.write_stdin(line + "\n"); }
  void end_input() { child_.close_stdin(); }
  // The next whole line of output, or an empty optional once output has ended.
  std::optional<std::string> answer() { return child_.read_stdout_line(); }

 private:
  ChildProcess child_;
};

// The exact success frame for a text result, compared byte for byte, so key order matters; dumping
// the text through nlohmann::json quotes and escapes it, turning a newline into \n.
std::string text_answer(int id, std::string_view text) {
  return fmt::format(
      R"({{"jsonrpc":"2.0","id":{},"result":{{"content":[{{"type":"text","text":{}}}],"isError":false}}}})",
      id, nlohmann::json(text).dump());
}

// Of five calls only the first two reach the gateway, taking the queued 200 and 404 in order: an
// empty capsule_id fails a local check, a missing field is a -32602 protocol error, and tool names
// match case-sensitively.
TEST(StdioTools, CallsReachTheGatewayAndTheirAnswersComeBackAsFrames) {
  FakeGateway gateway;
  gateway.enqueue(Answer(200, R"({"scope":"project:web","content":"Run it.\n"})"));
  gateway.enqueue(Answer(404));
  Session session(gateway);

  session.call(1, "quillbox_skill_get", R"({"name":"deploy","project":"web"})");
  EXPECT_EQ(session.answer(),
            text_answer(1, "<!-- skill: deploy | scope: project:web -->\n\nRun it.\n"));
  session.call(2, "quillbox_forget", R"({"capsule_id":"a/b"})");
  EXPECT_EQ(session.answer(), text_answer(2, "Capsule not found."));
  session.call(3, "quillbox_forget", R"({"capsule_id":""})");
  // A failed local check answers as an ordinary text result with isError false, not as a protocol
  // error.
  EXPECT_EQ(session.answer(), text_answer(3, "invalid capsule_id: must be 1 to 128 characters"));
  session.call(4, "quillbox_forget", "{}");
  EXPECT_EQ(
      session.answer(),
      R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"failed to deserialize parameters: missing field `capsule_id`"}})");
  session.call(5, "quillbox_Status", "{}");
  EXPECT_EQ(session.answer(),
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"tool not found"}})");

  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  // The project argument travels as a query parameter.
  EXPECT_EQ(requests[0].target, "/api/v1/skills/deploy?project=web");
  EXPECT_EQ(requests[0].header("authorization"), "Bearer k");
  EXPECT_EQ(requests[1].method, "DELETE");
  // The slash in the capsule_id is percent-encoded, which keeps it one path segment.
  EXPECT_EQ(requests[1].target, "/api/v1/capsules/a%2Fb");
  EXPECT_EQ(requests[1].header("authorization"), "Bearer k");
}

// Queued answers are taken in arrival order, so waiting for the first request before sending the
// second binds the 1500 ms answer to "first" and the 500 ms one to "second".
TEST(StdioTools, TwoSlowCallsInFlightAreAnsweredIndependently) {
  FakeGateway gateway;
  Answer slower(200, R"({"content":"slower"})");
  slower.delay = 1500ms;
  Answer slow(200, R"({"content":"slow"})");
  slow.delay = 500ms;
  gateway.enqueue(slower);
  gateway.enqueue(slow);
  Session session(gateway);

  session.call(1, "quillbox_skill_get", R"({"name":"first"})");
  ASSERT_TRUE(gateway.wait_for_requests(1));
  session.call(2, "quillbox_skill_get", R"({"name":"second"})");
  // The second call's gateway answers sooner, so its frame comes first: neither waits for the
  // other.
  EXPECT_EQ(session.answer(),
            text_answer(2, "<!-- skill: second | scope: tenant-global -->\n\nslow"));
  // A reply without a scope is shown as tenant-global.
  EXPECT_EQ(session.answer(),
            text_answer(1, "<!-- skill: first | scope: tenant-global -->\n\nslower"));
}

// Answers that come back together leave in shared writes, which a full pipe cuts anywhere: a
// reader that takes them slowly, after the input has ended, still gets each one whole and once.
TEST(StdioTools, AnswersReadyTogetherReachASlowReaderWholeAndOnce) {
  // 40 bytes keeps all 24 answers small; 100,000 bytes makes about 2.4 MB of answers, far more
  // than a typical pipe buffer holds, so writes block and get cut mid-frame.
  for (const std::size_t content_bytes : {std::size_t{40}, std::size_t{100'000}}) {
    FakeGateway gateway;
    const std::string content(content_bytes, 'c');
    Answer together(200, nlohmann::json({{"content", content}}).dump());
    together.delay = 200ms;
    // Every request gets the same delayed answer, so all 24 finish at about the same time.
    gateway.set_default(together);
    Session session(gateway);
    constexpr int calls = 24;
    // Multisets, because the order in which the answers finish is not fixed.
    std::multiset<std::string> expected;
    for (int id = 1; id <= calls; ++id) {
      session.call(id, "quillbox_skill_get", R"({"name":"s"})");
      expected.insert(text_answer(id, "<!-- skill: s | scope: tenant-global -->\n\n" + content));
    }
    ASSERT_TRUE(gateway.wait_for_requests(calls));
    // Every answer is back and handed over, most of the large ones still waiting for the pipe:
    // a call still in flight when the input ends goes unanswered, so the margin is wide enough
    // for a loaded machine.
    std::this_thread::sleep_for(2s);
    // Ending input at this point tests that answers already handed over are still written out in
    // full.
    session.end_input();
    std::multiset<std::string> answers;
    for (int i = 0; i < calls; ++i) {
      // A pause before each read keeps the reader slow, so the program's writes stay blocked on a
      // full pipe.
      std::this_thread::sleep_for(5ms);
      auto line = session.answer();
      ASSERT_TRUE(line) << content_bytes << " bytes, answer " << i;
      answers.insert(std::move(*line));
    }
    EXPECT_EQ(answers, expected) << content_bytes;
  }
}

// The string id is echoed back as a string, each tool entry has exactly three keys, and listing
// never touches the gateway.
TEST(StdioTools, ToolsListNamesAllThirteenTools) {
  FakeGateway gateway;
  Session session(gateway);
  session.send(R"({"jsonrpc":"2.0","id":"list","method":"tools/list","params":{}})");
  const auto line = session.answer();
  ASSERT_TRUE(line);
  const auto frame = nlohmann::ordered_json::parse(*line);
  EXPECT_EQ(frame.at("id"), "list");
  std::multiset<std::string> names;
  for (const auto& tool : frame.at("result").at("tools")) {
    names.insert(tool.at("name").get<std::string>());
    EXPECT_EQ(tool.size(), 3u) << tool.dump();
  }
  const std::multiset<std::string> expected = {"quillbox_ingest",
                                               "quillbox_recall",
                                               "quillbox_preflight",
                                               "quillbox_graph",
                                               "quillbox_graph_entry_points",
                                               "quillbox_skill_upsert",
                                               "quillbox_skill_get",
                                               "quillbox_skill_list",
                                               "quillbox_skill_delete",
                                               "quillbox_forget",
                                               "quillbox_hydrate",
                                               "quillbox_pkx_export",
                                               "quillbox_status"};
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(gateway.requests().empty());
}

}  // namespace
}  // namespace quillbox::test
