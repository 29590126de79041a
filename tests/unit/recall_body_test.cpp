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
    EXPECT_EQ(tools::recall_request_body(c.query, c.top_k, c.token_budget).dump(), c.wire);
  }
}

}  // namespace
}  // namespace quillbox
