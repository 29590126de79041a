#include "log/log_filter.h"

#include <gtest/gtest.h>

namespace quillbox::log {
namespace {

struct FilterCase {
  std::optional<std::string> variable;
  Level level;
  std::string_view target;
  bool passes;
};

TEST(LogFilter, DecidesByLongestTargetThenBareLevel) {
  const FilterCase cases[] = {
      // Unset: info and above for everyone.
      {std::nullopt, Level::info, "quillbox_mcp", true},
      {std::nullopt, Level::error, "any", true},
      {std::nullopt, Level::debug, "quillbox_mcp", false},
      // Set and empty: nothing at all.
      {"", Level::error, "quillbox_mcp", false},
      {",,", Level::error, "quillbox_mcp", false},
      // A target covers itself and the targets below it, not names that merely start alike.
      {"quillbox_mcp=debug,warn", Level::debug, "quillbox_mcp", true},
      {"quillbox_mcp=debug,warn", Level::debug, "quillbox_mcp::http", true},
      {"quillbox_mcp=debug,warn", Level::trace, "quillbox_mcp", false},
      {"quillbox_mcp=debug,warn", Level::debug, "quillbox_mcpx", false},
      {"quillbox_mcp=debug,warn", Level::info, "hyper", false},
      {"quillbox_mcp=debug,warn", Level::warn, "hyper", true},
      // The longest matching target wins, whatever the order of the directives.
      {"a=debug,a::b=error", Level::warn, "a::b::c", false},
      {"a::b=error,a=debug", Level::warn, "a::b", false},
      {"a::b=error,a=debug", Level::debug, "a::c", true},
      {"a=off,trace", Level::error, "a::b", false},
      {"a=off,trace", Level::trace, "b", true},
      // Without a bare level, an event of no listed target does not pass.
      {"a=trace", Level::error, "b", false},
      // Level names ignore case; empty pieces are skipped; a later duplicate replaces.
      {",,DEBUG,,", Level::debug, "x", true},
      {",,DEBUG,,", Level::trace, "x", false},
      {"a=Warn", Level::warn, "a", true},
      {"a=Warn", Level::info, "a", false},
      {"info,error,a=trace,a=warn", Level::warn, "b", false},
      {"info,error,a=trace,a=warn", Level::info, "a", false},
      // One directive that does not parse makes the whole value "info".
      {"quillbox_mcp=debug,loud", Level::debug, "quillbox_mcp", false},
      {"quillbox_mcp=debug,loud", Level::info, "other", true},
      {"quillbox_mcp=verbose", Level::info, "quillbox_mcp", true},
      {"=debug", Level::debug, "x", false},
      {"a=debug=x", Level::info, "a", true},
      {"quillbox_mcp", Level::trace, "quillbox_mcp", false},
      {"quillbox_mcp", Level::info, "other", true},
      {" debug", Level::debug, "x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "filter " << c.variable.value_or("<unset>") << ", level "
                                    << static_cast<int>(c.level) << ", target " << c.target);
    EXPECT_EQ(Filter::from_variable(c.variable).passes(c.level, c.target), c.passes);
  }
}

TEST(LogFilter, ParseRejectsAnyMalformedDirective) {
  EXPECT_TRUE(Filter::parse("quillbox_mcp=debug,warn"));
  EXPECT_TRUE(Filter::parse(""));
  for (const auto* expression : {"loud", "a=", "=info", "a=info=b", "info,,a=nope"}) {
    EXPECT_FALSE(Filter::parse(expression)) << expression;
  }
}

}  // namespace
}  // namespace quillbox::log
