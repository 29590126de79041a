#include "support/tool_test_helpers.h"

#include "support/tool_call.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quillbox::test {

std::string request_head(const FakeGateway& gateway, std::string_view method,
                         std::string_view target, std::optional<std::size_t> body_length) {
  std::string text =
      fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nauthorization: Bearer {}\r\n", method,
                  target, gateway.port(), test_key);
  if (body_length) text += "content-type: application/json\r\n";
  text += "accept: */*\r\n";
  if (body_length) text += fmt::format("Content-Length: {}\r\n", *body_length);
  return text + "\r\n";
}

Answer broken_answer(std::uint16_t status) {
  Answer answer(status, "0123456789");
  answer.body_end = BodyEnd::broken;
  return answer;
}

std::string repeat_text(std::string_view text, std::size_t times) {
  std::string repeated;
  for (std::size_t i = 0; i < times; ++i)
    repeated += text;
  return repeated;
}

std::string written_hydration_header(std::string_view isolated, std::string_view edges,
                                     std::string_view unresolved) {
  return fmt::format("## Graph hydration (edges written)\n\n- Isolated nodes found: {}\n"
                     "- Edges created: {}\n- Still unresolved: {}\n",
                     isolated, edges, unresolved);
}

void expect_reply_answer(const std::optional<std::string>& key, const ReplyCase& c) {
  FakeGateway gateway;
  gateway.enqueue(c.reply);
  const auto answer = call_tool({gateway.url(), key}, c.tool, c.arguments);
  EXPECT_EQ(answer.text, c.text) << c.tool << " " << c.reply.status << " " << c.reply.body;
  EXPECT_FALSE(answer.is_error);
  EXPECT_EQ(gateway.requests().size(), 1u);
}

void expect_answers_without_requests(const std::optional<std::string>& key,
                                     std::span<const CallCase> cases) {
  FakeGateway gateway;
  for (const auto& c : cases) {
    const auto answer = call_tool({gateway.url(), key}, c.tool, c.arguments);
    EXPECT_EQ(answer.text, c.text) << c.arguments;
    EXPECT_FALSE(answer.is_error);
  }
  EXPECT_TRUE(gateway.requests().empty());
}

void expect_unreachable_answer(const std::string& url, std::string_view tool,
                               std::optional<std::string_view> arguments) {
  const auto answer = call_tool({url, test_key}, tool, arguments);
  EXPECT_EQ(answer.text,
            "Quillbox gateway unreachable at " + url +
                ". The knowledge base is offline — no context lost, but nothing will be recalled "
                "or ingested. Start it with:\ndocker compose -f deploy/docker-compose.yml up -d");
  EXPECT_FALSE(answer.is_error);
}

}  // namespace quillbox::test
