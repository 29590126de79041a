// How the environment shapes a standard input/output run: the transport switch and logging.

#include "support/child_process.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox::test {
namespace {

// The initialize request and the initialized notification go out together, so the first line on
// standard output can only be the initialize answer.
const std::string handshake =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"e2e","version":"1"}}})"
    "\n"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";

struct Run {
  std::string first_line;
  std::string stderr_text;
  int status;
};

// Reads just that first line, with "" if output ends first, then closes standard input so the
// process can end. Standard error is taken only after wait(), so it holds the whole log.
Run run(const std::map<std::string, std::string>& environment) {
  ChildProcess child(QUILLBOX_BINARY, environment);
  child.write_stdin(handshake);
  Run result;
  result.first_line = child.read_stdout_line().value_or("");
  child.close_stdin();
  result.status = child.wait();
  result.stderr_text = child.stderr_text();
  return result;
}

// Case variants, another scheme, surrounding spaces, an empty value, "stdio" and an unknown word
// all keep the standard transport: the initialize answer arrives and the run ends with status 0.
TEST(StdioEnvironment, OnlyTheExactWordHttpLeavesStdio) {
  for (const char* transport : {"HTTP", "Http", "https", " http", "http ", "", "stdio", "x"}) {
    const auto result = run(test_environment({{"QUILLBOX_MCP_TRANSPORT", transport}}));
    // An rfind at position 0 is a prefix check: it is 0 only when the line starts with the
    // answer's opening.
    EXPECT_EQ(result.first_line.rfind(R"({"jsonrpc":"2.0","id":1,"result":)", 0), 0u) << transport;
    EXPECT_EQ(result.status, 0) << transport;
  }
}

TEST(StdioEnvironment, AnEmptyFilterLogsNothing) {
  const auto result = run(test_environment({{"QUILLBOX_LOG", ""}}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.stderr_text, "");
}

// The default is warn and only one other target is raised to debug, so the INFO lines from
// mcp::service are dropped and nothing is logged. With "loud" as an unparsable level, the whole
// filter falls back to info, so the INFO line shows even though warn was asked for.
TEST(StdioEnvironment, FilterDirectivesSelectTargetsAndAnUnparsableOneMeansInfo) {
  const auto warn_only = run(test_environment({{"QUILLBOX_LOG", "quillbox_mcp=debug,warn"}}));
  EXPECT_EQ(warn_only.stderr_text, "");
  const auto fallback = run(test_environment({{"QUILLBOX_LOG", "warn,mcp=loud"}}));
  EXPECT_NE(fallback.stderr_text.find(" INFO mcp::service: client initialized\n"),
            std::string::npos);
}

TEST(StdioEnvironment, ColourIsOnUnlessNoColorIsSetAndNotEmpty) {
  // The map goes in as it is, not through test_environment, so only NO_COLOR differs between these
  // runs.
  const auto plain = run({{"NO_COLOR", "1"}});
  EXPECT_EQ(plain.stderr_text.find('\x1b'), std::string::npos);
  // NO_COLOR unset and NO_COLOR set to "" both leave the escape-coded INFO line in place.
  for (const auto& environment : {std::map<std::string, std::string>{},
                                  std::map<std::string, std::string>{{"NO_COLOR", ""}}}) {
    const auto coloured = run(environment);
    EXPECT_NE(
        coloured.stderr_text.find(
            "\x1b[32m INFO\x1b[0m \x1b[2mmcp::service\x1b[0m\x1b[2m:\x1b[0m client initialized"),
        std::string::npos)
        << coloured.stderr_text;
  }
}

}  // namespace
}  // namespace quillbox::test
