// The built program's bounds over standard input/output: a client that never reads, a line
// longer than any kept, standard handles closed or taken from a file at start.

#include "support/stdio_fault_client.h"
#include "support/fake_gateway.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quillbox::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string initialize_line =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
    R"("capabilities":{},"clientInfo":{"name":"e2e","version":"1"}}})"
    "\n";
const std::string initialized_line = R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                                     "\n";
const std::string ping_answer = R"({"jsonrpc":"2.0","id":"p","result":{}})";

// The sanitizers' allocator holds freed memory back and adds its own, so that resident
// figures say nothing about the program's bounds there.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool resident_memory_counts = false;
#else
constexpr bool resident_memory_counts = true;
#endif
#else
constexpr bool resident_memory_counts = true;
#endif

std::string ping_line() {
  return R"({"jsonrpc":"2.0","id":"p","method":"ping"})"
         "\n";
}

std::vector<std::string> environment() { return {"NO_COLOR=1", "QUILLBOX_API_KEY=k"}; }

// What the program's handle `number` is open on, as /proc shows it.
std::string handle_target(pid_t pid, int number) {
  char target[256] = {};
  const auto link = fmt::format("/proc/{}/fd/{}", pid, number);
  const auto n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n < 0 ? std::string("(none)") : std::string(target, static_cast<std::size_t>(n));
}

// Every line the program writes until its output ends.
std::vector<std::string> all_lines(StdioClient& client) {
  std::vector<std::string> lines;
  while (auto line = client.read_line())
    lines.push_back(std::move(*line));
  return lines;
}

std::string temp_file(std::string_view text) {
  const auto path = fmt::format("{}stdio_limits_{}.input", ::testing::TempDir(), ::getpid());
  std::ofstream(path) << text;
  return path;
}

// A /proc/<pid>/status figure in MiB, such as "VmRSS" or "VmHWM".
double status_mib(pid_t pid, std::string_view field) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stod(line.substr(field.size() + 1)) / 1024;
  }
  return -1;
}

// Past the handshake, with a ping answered so that the notification is known to be taken.
void shake_hands(StdioClient& client) {
  ASSERT_TRUE(client.write(initialize_line));
  ASSERT_TRUE(client.read_line());
  ASSERT_TRUE(client.write(initialized_line + ping_line()));
  ASSERT_EQ(client.read_line(), ping_answer);
}

TEST(StdioLimits, ClientThatDoesNotReadHoldsTheServerToItsBoundAndLosesNoAnswer) {
  StdioClient client(QUILLBOX_BINARY, environment());
  shake_hands(client);
  // Each answer is some 20 KB: the answers owed pass the bound long before the calls end.
  constexpr int calls = 6000;
  std::atomic<int> written = 0;
  std::thread writer([&] {
    for (int id = 1; id <= calls; ++id) {
      if (!client.write(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/list"}})"
                                    "\n",
                                    id))) {
        return;
      }
      ++written;
    }
  });
  // Once the server stops reading, the writer stops for good.
  int seen = -1;
  for (const auto until = Clock::now() + 20s; seen != written && Clock::now() < until;) {
    seen = written;
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_LT(written, calls);
  const double resident = status_mib(client.pid(), "VmRSS");
  std::printf("resident with %d calls sent and none read: %.1f MiB\n", written.load(), resident);
  if (resident_memory_counts) EXPECT_LT(resident, 64.0);

  int answered = 0;
  for (; answered < calls; ++answered) {
    const auto line = client.read_line();
    if (!line) break;
    ASSERT_TRUE(line->starts_with(fmt::format(R"({{"jsonrpc":"2.0","id":{},)", answered + 1)))
        << line->substr(0, 80);
  }
  writer.join();
  EXPECT_EQ(answered, calls);
  EXPECT_EQ(client.wait(), 0);
}

TEST(StdioLimits, LineOverSixtyFourMebibytesIsAnsweredAsBadAndTheNextLineIsServed) {
  const auto log_path = fmt::format("{}stdio_limits_{}.log", ::testing::TempDir(), ::getpid());
  StdioClient client(QUILLBOX_BINARY, environment(), log_path);
  shake_hands(client);
  std::thread writer([&] {
    const std::string piece(std::size_t{1} << 20, 'x');
    for (int i = 0; i < 65; ++i)
      client.write(piece);
    client.write("\n" + ping_line());
  });
  EXPECT_EQ(client.read_line(30s),
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,)"
            R"("message":"Invalid request: the line is longer than 67108864 bytes"}})");
  EXPECT_EQ(client.read_line(), ping_answer);
  writer.join();
  // The read buffer gave back what the long line made it hold.
  if (resident_memory_counts) EXPECT_LT(status_mib(client.pid(), "VmRSS"), 48.0);
  EXPECT_EQ(client.wait(), 0);
  std::ifstream log(log_path);
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("ERROR mcp::service: Error reading from stream: Invalid request: the line "
                      "is longer than 67108864 bytes\n"),
            std::string::npos)
      << text;
  std::remove(log_path.c_str());
}

TEST(StdioLimits, InputFromAFileIsReadToItsEnd) {
  const auto input = temp_file(initialize_line + initialized_line + ping_line());
  StdioClient client(QUILLBOX_BINARY, environment(), "/dev/null", {{0, input}});
  const auto lines = all_lines(client);
  EXPECT_EQ(client.wait(), 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with(R"({"jsonrpc":"2.0","id":0,"result":{)")) << lines[0];
  EXPECT_EQ(lines[1], ping_answer);
  std::remove(input.c_str());
}

// A program started with a standard handle closed must not give that number to the next
// descriptor it opens: its answers, or its log, would go into a gateway connection.
TEST(StdioLimits, HandlesClosedAtStartAreOpenedOnTheNullDevice) {
  FakeGateway gateway;
  gateway.set_default(Answer(200, R"({"brief":"b","hits":1})"));
  auto with_gateway = environment();
  with_gateway.push_back("QUILLBOX_GATEWAY_URL=" + gateway.url());
  for (const int closed : {1, 2}) {
    StdioClient client(QUILLBOX_BINARY, with_gateway, "/dev/null", {{closed, std::nullopt}});
    ASSERT_TRUE(client.write(initialize_line + initialized_line +
                             R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":)"
                             R"({"name":"quillbox_recall","arguments":{"query":"q"}}})"
                             "\n"));
    // The gateway connection is open by now.
    ASSERT_TRUE(gateway.wait_for_requests(closed));
    EXPECT_EQ(handle_target(client.pid(), closed), "/dev/null");
    EXPECT_EQ(client.wait(), 0) << closed;
  }
  // Nothing but the two calls reached the gateway.
  EXPECT_EQ(gateway.requests().size(), 2u);
  for (const auto& request : gateway.requests()) {
    EXPECT_TRUE(request.body.starts_with(R"({"query":"q")")) << request.body;
  }
}

TEST(StdioLimits, InputClosedAtStartReadsAsTheEndOfInput) {
  StdioClient client(QUILLBOX_BINARY, environment(), "/dev/null", {{0, std::nullopt}});
  EXPECT_EQ(all_lines(client), std::vector<std::string>{});
  EXPECT_EQ(client.wait(), 1);
}

}  // namespace
}  // namespace quillbox::test
