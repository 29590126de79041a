// Gateway answers over the heavy-work threshold (1 MiB) are read, rendered and written as the
// call's result away from the session, and answer exactly as small ones do: bytes that are not
// UTF-8 repaired, the tool's status rules applied, and the text escaped once.

#include "support/fake_gateway.h"
#include "support/tool_call.h"
#include "support/tool_test_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quillbox::test {
namespace {

constexpr std::size_t lines = 100'000;  // 12 bytes each

// Where two texts first differ, or nullopt when they are equal; a failure names the place
// rather than printing megabytes.
std::optional<std::size_t> first_difference(const std::string& a, const std::string& b) {
  if (a == b) return std::nullopt;
  return std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first -
         a.begin();
}

TEST(LargeAnswers, AnswerAsSmallOnesDoWhateverPathTheyTake) {
  const std::string raw = repeat_text("line \"q\"\\ \xE9\n", lines);
  const std::string repaired = repeat_text("line \"q\"\\ \xEF\xBF\xBD\n", lines);
  const std::string content = repeat_text("step \"one\"\n", lines);
  const std::string skill = R"({"name":"deploy","scope":"project:web","content":")" +
                            repeat_text(R"(step \"one\"\n)", lines) + R"("})";
  const ReplyCase cases[] = {
      {"quillbox_ingest", R"({"kind":"note","content":"c"})", Answer(201, raw), repaired},
      {"quillbox_skill_get", R"({"name":"deploy"})", Answer(500, raw),
       "gateway returned 500: " + repaired},
      {"quillbox_skill_get", R"({"name":"deploy"})", Answer(200, skill),
       "<!-- skill: deploy | scope: project:web -->\n\n" + content},
  };
  for (const auto& c : cases) {
    FakeGateway gateway;
    gateway.enqueue(c.reply);
    const auto answer = call_tool({gateway.url(), test_key}, c.tool, c.arguments);
    ASSERT_TRUE(answer.text) << c.tool << " " << c.reply.status;
    EXPECT_EQ(first_difference(*answer.text, c.text), std::nullopt)
        << c.tool << " " << c.reply.status << ": " << answer.text->size() << " bytes";
    EXPECT_FALSE(answer.is_error);
  }
}

}  // namespace
}  // namespace quillbox::test
