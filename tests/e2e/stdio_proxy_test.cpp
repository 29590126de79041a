// Gateway addresses and proxy variables that cannot be used, on the built program: a proxy
// variable that cannot be used is named once in a WARN line at start-up, and every tool call
// that needs it, like every call to a gateway address whose host cannot be a host, answers
// "request failed: builder error" without a byte reaching the gateway or the proxy.

#include "support/child_process.h"
#include "support/fake_gateway.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quillbox::test {
namespace {

const std::string handshake =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"e2e","version":"1"}}})"
    "\n"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";

// The call needs the gateway, so its answer shows whether a request could be built and sent.
const std::string recall =
    R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"quillbox_recall","arguments":{"query":"q"}}})"
    "\n";

// A failed send still comes back as a successful result, with the failure as text and isError
// false, not as a JSON-RPC error.
const std::string builder_error_answer =
    R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"request failed: builder error"}],"isError":false}})";

struct Run {
  std::string answer;
  std::string stderr_text;
};

// The initialize answer is read and dropped; the next line read is the recall answer. The exit
// status is checked before standard error is taken, so every case must still end normally.
Run call_recall(const std::map<std::string, std::string>& environment) {
  ChildProcess child(QUILLBOX_BINARY, test_environment(environment));
  child.write_stdin(handshake);
  child.read_stdout_line();
  child.write_stdin(recall);
  Run run{child.read_stdout_line().value_or(""), ""};
  child.close_stdin();
  EXPECT_EQ(child.wait(), 0);
  run.stderr_text = child.stderr_text();
  return run;
}

// A missing final newline makes find return npos; the min with size() turns that into the text's
// end, so the last line is kept. For "a\nb" the loop yields "a" then "b".
std::vector<std::string> warn_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = std::min(text.find('\n', start), text.size());
    const auto line = text.substr(start, end - start);
    if (line.find(" WARN ") != std::string::npos) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST(StdioProxy, CallsThatCannotBeSentAnswerBuilderErrorAndAnUnusableProxyIsNamedOnce) {
  FakeGateway gateway;
  FakeGateway proxy;
  // The proxy address carries user credentials and points at the proxy fake, so anything sent
  // through it would show in proxy.requests().
  const auto at = [&](std::string_view scheme) {
    return fmt::format("{}://user:secret@127.0.0.1:{}", scheme, proxy.port());
  };
  // The fourth case pairs this https gateway address with HTTPS_PROXY instead of http_proxy.
  const auto tls_gateway = fmt::format("https://127.0.0.1:{}", closed_port());
  const std::string tail =
      "; requests it would carry fail with \"builder error\" instead of going direct";
  const struct {
    std::map<std::string, std::string> variables;
    std::string warning;  // the WARN line's message, "" for none
  } cases[] = {
      {{{"QUILLBOX_GATEWAY_URL", gateway.url()}, {"http_proxy", at("socks5")}},
       R"(http_proxy is not used: the scheme "socks5" is not supported (only http proxies are))" +
           tail},
      {{{"QUILLBOX_GATEWAY_URL", gateway.url()}, {"http_proxy", at("https")}},
       R"(http_proxy is not used: the scheme "https" is not supported (only http proxies are))" +
           tail},
      {{{"QUILLBOX_GATEWAY_URL", gateway.url()}, {"http_proxy", "user:secret@exa mple:3128"}},
       "http_proxy is not used: its value is not a proxy address" + tail},
      {{{"QUILLBOX_GATEWAY_URL", tls_gateway}, {"HTTPS_PROXY", at("socks5")}},
       R"(HTTPS_PROXY is not used: the scheme "socks5" is not supported (only http proxies are))" +
           tail},
      {{{"QUILLBOX_GATEWAY_URL", "http://exa mple.test"}, {"http_proxy", at("http")}}, ""},
  };
  // Every case answers the builder error. Those that name a warning must log exactly one WARN line
  // ending in it; the last case, a gateway host with a space and a usable proxy, must log none.
  for (const auto& c : cases) {
    const auto run = call_recall(c.variables);
    const auto name = ::testing::PrintToString(c.variables);
    EXPECT_EQ(run.answer, builder_error_answer) << name;
    const auto warnings = warn_lines(run.stderr_text);
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings.empty()) << name << "\n" << run.stderr_text;
    } else if (warnings.size() != 1) {
      ADD_FAILURE() << name << ": not one WARN line\n" << run.stderr_text;
    } else {
      EXPECT_TRUE(warnings[0].ends_with(" WARN quillbox_mcp: " + c.warning)) << warnings[0];
    }
    // The proxy's password must not appear anywhere on standard error, including in the WARN line.
    EXPECT_EQ(run.stderr_text.find("secret"), std::string::npos) << run.stderr_text;
  }
  // A builder error means neither fake received a single request over all five runs.
  EXPECT_TRUE(gateway.requests().empty());
  EXPECT_TRUE(proxy.requests().empty());
}

// The proxy variables read at start-up reach every client of the session: the shared one and
// the one that each delete attempt builds for itself.
TEST(StdioProxy, AUsableProxyCarriesEveryCallDeletesIncluded) {
  FakeGateway proxy;
  // The .invalid name never resolves, so an answer can only come through the proxy.
  const std::string gateway_url = "http://gateway.invalid:7878";
  ChildProcess child(QUILLBOX_BINARY, test_environment({{"QUILLBOX_GATEWAY_URL", gateway_url},
                                                        {"http_proxy", proxy.url()}}));
  child.write_stdin(handshake);
  child.read_stdout_line();
  child.write_stdin(recall);
  EXPECT_EQ(child.read_stdout_line().value_or(""),
            R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":)"
            R"("{}"}],"isError":false}})");
  child.write_stdin(
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"quillbox_forget",)"
      R"("arguments":{"capsule_id":"c-1"}}})"
      "\n");
  EXPECT_EQ(child.read_stdout_line().value_or(""),
            R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":)"
            R"("Capsule deleted successfully."}],"isError":false}})");
  child.close_stdin();
  EXPECT_EQ(child.wait(), 0);
  const auto requests = proxy.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Through the proxy the request target is the gateway's full address rather than just a path.
  EXPECT_EQ(requests[0].target, gateway_url + "/api/v1/recall");
  // The delete reaches the proxy too, so its separately built client also took the proxy setting.
  EXPECT_EQ(requests[1].method, "DELETE");
  EXPECT_EQ(requests[1].target, gateway_url + "/api/v1/capsules/c-1");
}

}  // namespace
}  // namespace quillbox::test
