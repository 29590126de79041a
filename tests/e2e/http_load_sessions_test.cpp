// The built program over streamable HTTP with sessions opened and deleted by the thousand:
// everything a session holds, its server object and gateway connection included, must go
// with it.

#include "support/child_process.h"
#include "support/fake_gateway.h"
#include "support/http_test_memory.h"
#include "support/http_test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace quillbox::test {
namespace {

using namespace std::chrono_literals;

const std::string status_call =
    R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"quillbox_status"}})";
const std::string status_event =
    "data: "
    R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":)"
    R"("✓ Gateway status: **ready**\n  No dependency checks reported."}],"isError":false}})"
    "\n\n";

// The program under test is this process's only child; ChildProcess keeps its pid to itself.
std::optional<pid_t> only_child() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...", where the name may hold blanks and parentheses.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string state;
    pid_t parent = 0;
    if (rest >> state >> parent && parent == ::getpid()) return std::stoi(line);
  }
  return std::nullopt;
}

bool serving(HttpTestClient& client) {
  for (int attempt = 0; attempt < 500; ++attempt, std::this_thread::sleep_for(20ms)) {
    if (client.send("OPTIONS", "/mcp", {}).status == 405) return true;
  }
  return false;
}

// Opens a session, makes one tool call that reaches the gateway, and deletes the session.
// Gives the deleted session's id, or the empty text after the first failed step.
std::string session_cycle(HttpTestClient& client) {
  const auto id = open_session(client);
  const auto called = client.send("POST", "/mcp", in_session(id), status_call);
  EXPECT_EQ(called.body, status_event) << called.error;
  const auto deleted = client.send("DELETE", "/mcp", in_session(id, {}));
  EXPECT_EQ(deleted.status, 202u) << deleted.error;
  return called.body == status_event && deleted.status == 202u ? id : "";
}

bool cycles(HttpTestClient& client, int count) {
  for (int i = 0; i < count; ++i) {
    if (session_cycle(client).empty()) return false;
  }
  return true;
}

TEST(HttpLoadSessions, TenThousandSessionsOpenedAndDeletedReturnResidentMemoryWithinTenPercent) {
  FakeGateway gateway;
  gateway.set_default(Answer(200, R"({"status":"ready","checks":[]})"));
  const auto port = closed_port();
  // Warnings and errors only: the log is read when the program has ended, so a line per
  // session would fill the pipe and stall it.
  ChildProcess child(QUILLBOX_BINARY, test_environment({{"QUILLBOX_MCP_TRANSPORT", "http"},
                                                        {"QUILLBOX_MCP_HOST", "127.0.0.1"},
                                                        {"QUILLBOX_MCP_PORT", std::to_string(port)},
                                                        {"QUILLBOX_GATEWAY_URL", gateway.url()},
                                                        {"QUILLBOX_LOG", "warn"}}));
  HttpTestClient client(port);
  ASSERT_TRUE(serving(client));
  const auto pid = only_child();
  ASSERT_TRUE(pid);

  // Caches and allocator pools settle over the first sessions; the measure starts after them.
  ASSERT_TRUE(cycles(client, 500));
  const long started = resident_kib(*pid);
  ASSERT_TRUE(cycles(client, 9'999));
  const auto last = session_cycle(client);
  const long ended = resident_kib(*pid);

  if (resident_memory_tells)
    EXPECT_LE(ended, started + started / 10) << "KiB at the start " << started;
  EXPECT_EQ(client.send("POST", "/mcp", in_session(last), ping_request(3)).status, 404u);
  EXPECT_EQ(gateway.requests().size(), 10'500u);
  // The sessions of a worker share its gateway client: sessions one after another leave at most
  // one idle connection per worker, however many there were.
  EXPECT_LE(gateway.open_connections(), std::max(2u, std::thread::hardware_concurrency()));
  EXPECT_EQ(child.wait(100ms), 128 + SIGKILL);  // still serving
  EXPECT_EQ(child.stderr_text(), "");
}

}  // namespace
}  // namespace quillbox::test
