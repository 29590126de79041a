#include "json/json_write.h"
#include "json/parse.h"
#include "tools/recall_body.h"

#include <gtest/gtest.h>

namespace quillbox {
namespace {

TEST(RecallRequestBody, WritesQueryTopKAndGivenBudgetInKeyOrder) {
  const struct {
    const char* query;
    std::optional<std::uint32_t> top_k;
    std::optional<std::uint32_t> token_budget;
    const char* wire;
  } cases[] = {
      {"auth flow", std::nullopt, std::nullopt, R"({"query":"auth flow","top_k":10})"},
      {"", 0, std::nullopt, R"({"query":"","top_k":0})"},
      {" q\n", 4294967295u, 512, R"({"query":" q\n","token_budget":512,"top_k":4294967295})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tools::recall_request_body(c.query, c.top_k, c.token_budget), c.wire);
  }
}

// The body is written without a JSON object; it must still be the one writer's bytes for the
// object it stands for, whatever the query holds.
TEST(RecallRequestBody, SameBytesAsTheWriterGivesForTheObject) {
  const std::string queries[] = {
      "plain",
      "quote \" backslash \\ slash /",
      std::string("nul \0 and \x01\x1F\x7F", 14),
      "\b\f\n\r\t",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
      "invalid \xFF\xFE end",
      "cut \xE2\x82",
      "surrogate \xED\xA0\x80",
      "overlong \xC0\xAF",
      std::string(300, 'x') + "\"",
  };
  const std::optional<std::uint32_t> numbers[] = {std::nullopt, 0, 7, 4294967295u};
  for (const auto& query : queries) {
    for (const auto top_k : numbers) {
      for (const auto budget : numbers) {
        json::Value object = {{"query", query}, {"top_k", top_k.value_or(10)}};
        if (budget) object["token_budget"] = *budget;
        EXPECT_EQ(tools::recall_request_body(query, top_k, budget), json::write_json(object))
            << query;
      }
    }
  }
}

}  // namespace
}  // namespace quillbox
