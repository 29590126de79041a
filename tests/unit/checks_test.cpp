#include "tools/checks.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox {
namespace {

std::string slug_message(const std::string& label, const std::string& value) {
  return "invalid " + label + ": " + value + " \xE2\x80\x94 must match ^[a-z0-9][a-z0-9-]{0,63}$";
}

TEST(ValidateSlug, AcceptsLowerCaseLettersDigitsAndHyphensAfterALetterOrDigit) {
  const std::string accepted[] = {"a", "7", "web-", "a--b", "0123", std::string(64, 'z')};
  for (const auto& value : accepted) {
    EXPECT_TRUE(tools::validate_slug(value, "name").ok()) << value;
  }
}

TEST(ValidateSlug, RejectsAndEchoesTheWholeValue) {
  const std::string rejected[] = {
      "",    "-web",  "Web",  "my_skill",           "a.b",       " web", "web ", "caf\xC3\xA9",
      "a/b", "web\n", "a\tb", std::string(65, 'z'), "\xC3\xA9x",
  };
  for (const auto& value : rejected) {
    const auto result = tools::validate_slug(value, "name");
    ASSERT_FALSE(result.ok()) << value;
    EXPECT_EQ(result.error(), slug_message("name", value));
  }
}

TEST(ValidateSlug, NamesTheLabelAndLeavesTwoBlanksForAnEmptyValue) {
  EXPECT_EQ(tools::validate_slug("", "name").error(),
            "invalid name:  \xE2\x80\x94 must match ^[a-z0-9][a-z0-9-]{0,63}$");
  EXPECT_EQ(tools::validate_slug("Bad", "project").error(), slug_message("project", "Bad"));
}

TEST(ResolveDepth, DefaultsToTwoAndAcceptsOneToFive) {
  EXPECT_EQ(tools::resolve_depth(std::nullopt).value(), 2u);
  for (std::uint32_t depth = 1; depth <= 5; ++depth) {
    EXPECT_EQ(tools::resolve_depth(depth).value(), depth);
  }
}

TEST(ResolveDepth, RejectsOutOfRangeWithTheValue) {
  const struct {
    std::uint32_t depth;
    const char* message;
  } cases[] = {
      {0, "invalid depth: value must be between 1 and 5 inclusive, got 0"},
      {6, "invalid depth: value must be between 1 and 5 inclusive, got 6"},
      {4294967295u, "invalid depth: value must be between 1 and 5 inclusive, got 4294967295"},
  };
  for (const auto& c : cases) {
    const auto result = tools::resolve_depth(c.depth);
    ASSERT_FALSE(result.ok()) << c.depth;
    EXPECT_EQ(result.error(), c.message);
  }
}

TEST(ValidateTokenBudget, AcceptsTheInclusiveRangeAndRejectsTheRest) {
  EXPECT_EQ(tools::validate_token_budget(128).value(), 128u);
  EXPECT_EQ(tools::validate_token_budget(16384).value(), 16384u);
  const struct {
    std::uint32_t budget;
    const char* message;
  } cases[] = {
      {127, "invalid token_budget: value must be between 128 and 16384 inclusive, got 127"},
      {16385, "invalid token_budget: value must be between 128 and 16384 inclusive, got 16385"},
      {0, "invalid token_budget: value must be between 128 and 16384 inclusive, got 0"},
  };
  for (const auto& c : cases) {
    const auto result = tools::validate_token_budget(c.budget);
    ASSERT_FALSE(result.ok()) << c.budget;
    EXPECT_EQ(result.error(), c.message);
  }
}

TEST(ValidateCapsuleId, CountsBytesNotCharacters) {
  const std::string two_byte = "\xC3\xA9";
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
      out += s;
    return out;
  };
  const struct {
    std::string id;
    bool ok;
  } cases[] = {
      {"x", true},
      {std::string(128, 'a'), true},
      {"a/b?c#d%e f", true},
      {repeat(two_byte, 64), true},
      {std::string(129, 'a'), false},
      {repeat(two_byte, 65), false},
      {"", false},
  };
  for (const auto& c : cases) {
    const auto result = tools::validate_capsule_id(c.id);
    ASSERT_EQ(result.ok(), c.ok) << c.id;
    if (!c.ok) {
      EXPECT_EQ(result.error(), "invalid capsule_id: must be 1 to 128 characters");
    }
  }
}

}  // namespace
}  // namespace quillbox
