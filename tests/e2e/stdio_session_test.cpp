// The built program over standard input/output, as an MCP client drives it.

#include "support/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quillbox::test {
namespace {

// Builds an initialize request with the given id and requested protocol version.
std::string initialize(int id, const std::string& version) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"initialize","params":{"protocolVersion":")" + version +
         R"(","capabilities":{},"clientInfo":{"name":"e2e","version":"1"}}})";
}

const std::string initialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

// The exact answer expected for that request, with `version` as the settled protocol version and
// only the tools capability offered.
std::string initialize_answer(int id, const std::string& version) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":{"protocolVersion":")" +
         version +
         R"(","capabilities":{"tools":{}},"serverInfo":{"name":"quillbox-mcp-protocol","version":"0.1.0"},"instructions":"Quillbox is your Artificial Brain. Use quillbox_ingest to store knowledge and quillbox_recall to retrieve relevant context for your current task."}})";
}

struct Run {
  std::vector<std::string> stdout_lines;
  std::string stderr_text;
  int status;
};

// Writes all of `input` at once, closes standard input and collects everything, starting to
// read only after `reader_late`.
Run run_with_input(const std::string& input,
                   std::chrono::milliseconds reader_late = std::chrono::milliseconds(0)) {
  ChildProcess child(QUILLBOX_BINARY, test_environment());
  child.write_stdin(input);
  child.close_stdin();
  // Standard input is already closed here, so the process may finish its work and start exiting
  // before anything reads its answers.
  std::this_thread::sleep_for(reader_late);
  Run run;
  // Output is collected only after the process has ended, so it must all be there without anyone
  // having read during the run.
  run.status = child.wait();
  std::string rest = child.remaining_stdout();
  // Splits on '\n'. A trailing newline adds no empty entry and an unterminated tail is kept:
  // "a\nb\n" and "a\nb" both give {"a","b"}.
  for (std::size_t start = 0; start < rest.size();) {
    const auto end = rest.find('\n', start);
    run.stdout_lines.push_back(rest.substr(start, end - start));
    start = end == std::string::npos ? rest.size() : end + 1;
  }
  run.stderr_text = child.stderr_text();
  return run;
}

// Nothing follows the two answers on standard output and no "Error: " report appears. The three
// INFO lines mark initialisation, end of input and a normal finish.
TEST(StdioSession, AnswersHandshakeAndListThenExitsZeroWhenInputCloses) {
  ChildProcess child(QUILLBOX_BINARY, test_environment());
  child.write_stdin(initialize(1, "2025-03-26") + "\n" + initialized + "\n" +
                    R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" + "\n");
  EXPECT_EQ(child.read_stdout_line(), initialize_answer(1, "2025-03-26"));
  const auto list = child.read_stdout_line();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->rfind(R"({"jsonrpc":"2.0","id":2,"result":{"tools":[)", 0), 0u) << *list;
  child.close_stdin();
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(child.remaining_stdout(), "");
  EXPECT_EQ(child.stderr_text().find("Error: "), std::string::npos);
  EXPECT_NE(child.stderr_text().find(" INFO mcp::service: client initialized\n"),
            std::string::npos);
  EXPECT_NE(child.stderr_text().find(" INFO mcp::service: input stream terminated\n"),
            std::string::npos);
  EXPECT_NE(child.stderr_text().find(" INFO mcp::service: serve finished reason=Closed\n"),
            std::string::npos);
}

TEST(StdioSession, SettlesTheProtocolVersionOnlyDuringTheHandshake) {
  struct Case {
    std::string requested;
    std::string answered;
  };
  // Supported versions are echoed, an unsupported later one is answered with 2025-03-26, and a
  // malformed string is echoed unchanged. A second initialize after the handshake always gets
  // 2025-03-26, whatever it asks for.
  for (const auto& c : {Case{"2024-11-05", "2024-11-05"}, Case{"2025-06-18", "2025-03-26"},
                        Case{"2025-03-26", "2025-03-26"}, Case{"2025-03-2", "2025-03-2"}}) {
    const auto run = run_with_input(initialize(1, c.requested) + "\n" + initialized + "\n" +
                                    initialize(2, "2024-11-05") + "\n");
    ASSERT_EQ(run.stdout_lines.size(), 2u) << c.requested;
    EXPECT_EQ(run.stdout_lines[0], initialize_answer(1, c.answered));
    EXPECT_EQ(run.stdout_lines[1], initialize_answer(2, "2025-03-26"));
    EXPECT_EQ(run.status, 0);
  }
}

TEST(StdioSession, HandshakeFailuresEndWithStatusOneAndTheirReport) {
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  struct Case {
    std::string input;
    std::size_t answers;
    std::string report;
  };
  // Empty input and a non-JSON line both end while waiting for the initialize request. A ping in
  // its place is reported re-serialised, without "jsonrpc" and with params null. After an answered
  // initialize, closing input or sending a ping instead of the notification fails the same way,
  // with one answer written.
  const Case cases[] = {
      {"", 0, "Error: connection closed: initialized request\n"},
      {"not json\n", 0, "Error: connection closed: initialized request\n"},
      {ping + "\n", 0,
       "Error: expect initialized request, but received: "
       R"({"id":1,"method":"ping","params":null})"
       "\n"},
      {initialize(1, "2025-03-26") + "\n", 1,
       "Error: connection closed: initialize notification\n"},
      {initialize(1, "2025-03-26") + "\n" + ping + "\n", 1,
       "Error: expect initialized notification, but received: "
       R"({"id":1,"method":"ping","params":null})"
       "\n"},
  };
  for (const auto& c : cases) {
    const auto run = run_with_input(c.input);
    EXPECT_EQ(run.status, 1) << c.input;
    EXPECT_EQ(run.stdout_lines.size(), c.answers) << c.input;
    // The report must run from the first "Error: " to the very end of standard error, so nothing
    // is logged after it.
    const auto at = run.stderr_text.find("Error: ");
    ASSERT_NE(at, std::string::npos) << run.stderr_text;
    EXPECT_EQ(run.stderr_text.substr(at), c.report);
  }
}

// Lines ending in CR LF and a final ping with no newline are each answered, giving three lines:
// the initialize answer and two pings.
TEST(StdioSession, TakesCrLfLinesAndAnUnterminatedLastLine) {
  const auto run = run_with_input(initialize(1, "2025-03-26") + "\r\n" + initialized + "\r\n" +
                                  R"({"jsonrpc":"2.0","id":2,"method":"ping"})" + "\r\n" +
                                  R"({"jsonrpc":"2.0","id":3,"method":"ping"})");
  ASSERT_EQ(run.stdout_lines.size(), 3u);
  // Requests run concurrently, so their answers may come in either order.
  std::vector<std::string> answers(run.stdout_lines.begin() + 1, run.stdout_lines.end());
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{R"({"jsonrpc":"2.0","id":2,"result":{}})",
                                               R"({"jsonrpc":"2.0","id":3,"result":{}})"}));
  EXPECT_EQ(run.status, 0);
}

// Answers made before the input ended are more than a pipe holds; they must all reach a
// reader that comes late, in order, however the process's end races them.
TEST(StdioSession, AnswersOutlastTheInputForALateReader) {
  struct Case {
    std::string method;
    int count;
  };
  // Forty tool lists or three thousand pings give more output than a pipe holds, and the reader
  // starts 300 ms late.
  for (const auto& [method, count] : {Case{"tools/list", 40}, Case{"ping", 3000}}) {
    std::string input = initialize(1, "2025-03-26") + "\n" + initialized + "\n";
    for (int id = 100; id < 100 + count; ++id) {
      input += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method +
               R"("})" + "\n";
    }
    const auto run = run_with_input(input, std::chrono::milliseconds(300));
    ASSERT_EQ(run.stdout_lines.size(), static_cast<std::size_t>(count) + 1) << method;
    for (int i = 1; i <= count; ++i) {
      const std::string start = R"({"jsonrpc":"2.0","id":)" + std::to_string(99 + i) + ",";
      ASSERT_EQ(run.stdout_lines[i].rfind(start, 0), 0u) << method << " answer " << i;
    }
    EXPECT_EQ(run.status, 0);
  }
}

// One stray line must not end the session and drop the answers still in flight.
TEST(StdioSession, AnswersBadLinesAndGoesOn) {
  // The empty and whitespace-only lines, the "my/own" notification and the id-carrying
  // "notifications/" message get no answer. Every other bad line gets an error carrying its id
  // when one was given, or null for non-JSON input and a bare array. Ping 13, sent after all of
  // them, is still answered.
  const std::string input =
      initialize(1, "2025-03-26") + "\n" + initialized + "\n" +
      "\n"
      "   \t\n"
      "not json\n"
      R"({"jsonrpc":"2.0","id":7})"
      "\n"
      R"([1,2])"
      "\n"
      R"({"jsonrpc":"1.0","id":8,"method":"ping"})"
      "\n"
      R"({"jsonrpc":"2.0","id":9,"method":"no/such"})"
      "\n"
      R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{}})"
      "\n"
      R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"x","arguments":[1]}})"
      "\n"
      R"({"jsonrpc":"2.0","method":"my/own"})"
      "\n"
      R"({"jsonrpc":"2.0","id":12,"method":"notifications/whatever"})"
      "\n"
      R"({"jsonrpc":"2.0","id":13,"method":"ping"})"
      "\n";
  const auto run = run_with_input(input);
  const std::vector<std::string> expected = {
      initialize_answer(1, "2025-03-26"),
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: the line is not JSON"}})",
      R"({"jsonrpc":"2.0","id":7,"error":{"code":-32600,"message":"Invalid request: neither a request, a notification nor a response"}})",
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request: a message must be a JSON object"}})",
      R"({"jsonrpc":"2.0","id":8,"error":{"code":-32600,"message":"Invalid request: \"jsonrpc\" must be \"2.0\""}})",
      R"({"jsonrpc":"2.0","id":9,"error":{"code":-32601,"message":"no/such"}})",
      R"({"jsonrpc":"2.0","id":10,"error":{"code":-32602,"message":"Invalid params for tools/call: \"name\" must be a string"}})",
      R"({"jsonrpc":"2.0","id":11,"error":{"code":-32602,"message":"Invalid params for tools/call: \"arguments\" must be an object"}})",
      R"({"jsonrpc":"2.0","id":13,"result":{}})",
  };
  // The comparison is exact and ordered: each error answer must appear in the position of its
  // line.
  EXPECT_EQ(run.stdout_lines, expected);
  EXPECT_EQ(run.status, 0);
  // Parse errors and unknown methods are also logged at ERROR on standard error.
  EXPECT_NE(
      run.stderr_text.find(
          "ERROR mcp::service: Error reading from stream: Parse error: the line is not JSON\n"),
      std::string::npos);
  EXPECT_NE(run.stderr_text.find(
                "ERROR mcp::service: Error reading from stream: unknown method no/such\n"),
            std::string::npos);
}

TEST(StdioSession, AnswersTheFixedMethods) {
  // The listing methods and completion answer empty sets, the other fixed methods answer -32601
  // with the method name as message, and a tool name differing only in case is not found.
  const auto run = run_with_input(
      initialize(1, "2025-03-26") + "\n" + initialized + "\n" +
      R"({"jsonrpc":"2.0","id":"a","method":"completion/complete","params":{"ref":{"type":"ref/prompt","name":"p"},"argument":{"name":"n","value":"v"}}})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"prompts/list","params":{"cursor":"c"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})"
      "\n"
      R"({"jsonrpc":"2.0","id":4,"method":"resources/templates/list"})"
      "\n"
      R"({"jsonrpc":"2.0","id":5,"method":"logging/setLevel","params":{"level":"debug"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":6,"method":"prompts/get","params":{"name":"p"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":7,"method":"resources/read","params":{"uri":"u"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":8,"method":"resources/subscribe","params":{"uri":"u"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":9,"method":"resources/unsubscribe","params":{"uri":"u"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"Quillbox_status"}})"
      "\n");
  // The answers are sorted on both sides, so only the set of answers is compared, not the order
  // they arrive in.
  std::vector<std::string> answers(run.stdout_lines.begin() + 1, run.stdout_lines.end());
  std::sort(answers.begin(), answers.end());
  std::vector<std::string> expected = {
      R"({"jsonrpc":"2.0","id":"a","result":{"completion":{"values":[]}}})",
      R"({"jsonrpc":"2.0","id":2,"result":{"prompts":[]}})",
      R"({"jsonrpc":"2.0","id":3,"result":{"resources":[]}})",
      R"({"jsonrpc":"2.0","id":4,"result":{"resourceTemplates":[]}})",
      R"({"jsonrpc":"2.0","id":5,"error":{"code":-32601,"message":"logging/setLevel"}})",
      R"({"jsonrpc":"2.0","id":6,"error":{"code":-32601,"message":"prompts/get"}})",
      R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"resources/read"}})",
      R"({"jsonrpc":"2.0","id":8,"error":{"code":-32601,"message":"resources/subscribe"}})",
      R"({"jsonrpc":"2.0","id":9,"error":{"code":-32601,"message":"resources/unsubscribe"}})",
      R"({"jsonrpc":"2.0","id":10,"error":{"code":-32602,"message":"tool not found"}})",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(answers, expected);
  // An error answer is also logged at WARN with its id and the error object.
  EXPECT_NE(
      run.stderr_text.find(
          R"( WARN mcp::service: response error id=5 error={"code":-32601,"message":"logging/setLevel"})"),
      std::string::npos);
}

}  // namespace
}  // namespace quillbox::test
