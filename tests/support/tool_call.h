#pragma once
// Calls one tool through a real ToolServer, as the dispatch does for tools/call, and gives the
// answer back in a form tests can compare whole.
//
//   FakeGateway gateway;
//   auto answer = call_tool({gateway.url()}, "quillbox_recall", R"({"query":"x"})");
//   EXPECT_EQ(answer.text, "No relevant context found.");

#include <optional>
#include <string>
#include <string_view>

namespace quillbox::test {

struct ServerSettings {
  std::string gateway_url;
  std::optional<std::string> api_key;
};

struct ToolAnswer {
  // A handled call: the text item and the "isError" flag of the result.
  std::optional<std::string> text;
  bool is_error = false;
  // A protocol error instead: its code and message.
  std::optional<int> error_code;
  std::string error_message;
  // The whole JSON-RPC result or error object as written.
  std::string written;
};

// `arguments` is the JSON text of "arguments", or nullopt to leave the member out.
ToolAnswer call_tool(const ServerSettings& settings, std::string_view tool,
                     std::optional<std::string_view> arguments);

}  // namespace quillbox::test
