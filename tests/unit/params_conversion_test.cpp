#include "json/parse.h"
#include "params/param_records.h"
#include "params/parse_params.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace quillbox {
namespace {

constexpr std::string_view accepted = "accepted";

std::optional<json::Value> arguments_from(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  EXPECT_TRUE(value.has_value()) << *text;
  return value;
}

template <class P> std::string outcome(std::optional<std::string_view> text) {
  auto result = params::parse_params<P>(arguments_from(text));
  if (!result) return result.error();
  return std::string(accepted);
}

template <class P> P parsed(std::string_view text) {
  auto result = params::parse_params<P>(arguments_from(text));
  EXPECT_TRUE(result.ok()) << text;
  return result ? std::move(result).value() : P{};
}

struct ConversionCase {
  std::string (*parse)(std::optional<std::string_view>);
  std::optional<std::string_view> arguments;
  std::string_view expected;
};

const ConversionCase conversion_cases[] = {
    // Absent, null and empty arguments are the same empty object.
    {outcome<params::RecallParams>, std::nullopt, "missing field `query`"},
    {outcome<params::RecallParams>, "null", "missing field `query`"},
    {outcome<params::RecallParams>, "{}", "missing field `query`"},
    {outcome<params::RecallParams>, R"({"query":null})", "invalid type: null, expected a string"},
    // The unsigned 32-bit range and the number classes.
    {outcome<params::RecallParams>, R"({"query":"x","top_k":4294967296})",
     "invalid value: integer `4294967296`, expected u32"},
    {outcome<params::RecallParams>, R"({"query":"x","top_k":-1})",
     "invalid value: integer `-1`, expected u32"},
    {outcome<params::RecallParams>, R"({"query":"x","top_k":5.0})",
     "invalid type: floating point `5.0`, expected u32"},
    {outcome<params::RecallParams>, R"({"query":"x","top_k":1e16})",
     "invalid type: floating point `1e+16`, expected u32"},
    {outcome<params::RecallParams>, R"({"query":"x","top_k":-0})",
     "invalid type: floating point `-0.0`, expected u32"},
    {outcome<params::RecallParams>, R"({"query":"x","top_k":18446744073709551616})",
     "invalid type: floating point `1.8446744073709552e+19`, expected u32"},
    {outcome<params::RecallParams>, R"({"query":"x","top_k":"5"})",
     "invalid type: string \"5\", expected u32"},
    {outcome<params::RecallParams>, R"({"query":"x","top_k":true})",
     "invalid type: boolean `true`, expected u32"},
    {outcome<params::RecallParams>, R"({"query":"x","top_k":[5]})",
     "invalid type: sequence, expected u32"},
    {outcome<params::RecallParams>, R"({"query":"x","top_k":{"n":5}})",
     "invalid type: map, expected u32"},
    {outcome<params::PkxExportParams>, R"({"limit":-5})",
     "invalid value: integer `-5`, expected u32"},
    // The first failing key in byte order wins, and a kind error wins over a missing field.
    {outcome<params::RecallParams>, R"({"top_k":"a","token_budget":"b"})",
     "invalid type: string \"b\", expected u32"},
    {outcome<params::IngestParams>, R"({"kind":1})",
     "invalid type: integer `1`, expected a string"},
    {outcome<params::IngestParams>, R"({"kind":true,"content":5})",
     "invalid type: integer `5`, expected a string"},
    // Missing fields in declaration order.
    {outcome<params::IngestParams>, "{}", "missing field `kind`"},
    {outcome<params::IngestParams>, R"({"kind":"note"})", "missing field `content`"},
    {outcome<params::SkillUpsertParams>, "{}", "missing field `name`"},
    // Lists, booleans and optional texts.
    {outcome<params::IngestParams>, R"({"kind":"note","content":"c","supersedes":"abc"})",
     "invalid type: string \"abc\", expected a sequence"},
    {outcome<params::IngestParams>, R"({"kind":"note","content":"c","supersedes":["a",2]})",
     "invalid type: integer `2`, expected a string"},
    {outcome<params::HydrateParams>, R"({"dry_run":"true"})",
     "invalid type: string \"true\", expected a boolean"},
    {outcome<params::HydrateParams>, R"({"dry_run":1})",
     "invalid type: integer `1`, expected a boolean"},
    {outcome<params::PreflightParams>, R"({"intent":"i","project":false})",
     "invalid type: boolean `false`, expected a string"},
    // The received string is quoted whole, with its escapes.
    {outcome<params::GraphParams>, R"({"depth":"a\"b\\c\td\u0000\u0001e\u0301"})",
     "invalid type: string \"a\\\"b\\\\c\\td\\0\\u{1}e\\u{301}\", expected u32"},
    // Keys are matched exactly; other keys are skipped whatever they hold.
    {outcome<params::RecallParams>, R"({"Query":"x"})", "missing field `query`"},
    {outcome<params::StatusParams>, R"({"verbose":[1,{}]})", accepted},
    {outcome<params::RecallParams>, R"({"query":"x","topK":"many"})", accepted},
    // Arguments that are no object at all.
    {outcome<params::StatusParams>, "[1]", "invalid type: sequence, expected a map"},
    {outcome<params::RecallParams>, R"("x")", "invalid type: string \"x\", expected a map"},
    // Ranges and lengths are the handlers' business.
    {outcome<params::GraphParams>, R"({"depth":9})", accepted},
    {outcome<params::ForgetParams>, R"({"capsule_id":""})", accepted},
    {outcome<params::PkxExportParams>, R"({"limit":5000})", accepted},
};

TEST(ParamsConversion, AnswersEachCaseWithItsOutcome) {
  for (const auto& c : conversion_cases) {
    EXPECT_EQ(c.parse(c.arguments), c.expected) << c.arguments.value_or("(absent)");
  }
}

TEST(ParamsConversion, RecordsWithoutRequiredFieldsAcceptNoArguments) {
  using Parse = std::string (*)(std::optional<std::string_view>);
  const Parse parses[] = {outcome<params::StatusParams>, outcome<params::SkillListParams>,
                          outcome<params::GraphParams>, outcome<params::HydrateParams>,
                          outcome<params::PkxExportParams>};
  const std::optional<std::string_view> empties[] = {std::nullopt, "null", "{}"};
  for (const auto parse : parses) {
    for (const auto& arguments : empties) {
      EXPECT_EQ(parse(arguments), accepted) << arguments.value_or("(absent)");
    }
  }
}

TEST(ParamsConversion, AcceptedValuesFillTheRecord) {
  const auto ingest =
      parsed<params::IngestParams>(R"({"content":"","kind":"note","supersedes":["a","b"],"x":1})");
  EXPECT_EQ(ingest.kind, "note");
  EXPECT_EQ(ingest.content, "");
  EXPECT_EQ(ingest.supersedes, (std::vector<std::string>{"a", "b"}));

  EXPECT_EQ(
      parsed<params::IngestParams>(R"({"content":"c","kind":"k","supersedes":[]})").supersedes,
      std::vector<std::string>{});
  EXPECT_EQ(
      parsed<params::IngestParams>(R"({"content":"c","kind":"k","supersedes":null})").supersedes,
      std::nullopt);

  const auto recall =
      parsed<params::RecallParams>(R"({"query":"x","token_budget":0,"top_k":4294967295})");
  EXPECT_EQ(recall.top_k, 4294967295u);
  EXPECT_EQ(recall.token_budget, 0u);
  EXPECT_EQ(parsed<params::RecallParams>(R"({"query":"x","top_k":null})").top_k, std::nullopt);
  EXPECT_EQ(parsed<params::RecallParams>(R"({"query":"x","topK":5})").top_k, std::nullopt);
  EXPECT_EQ(parsed<params::RecallParams>(R"({"query":1,"query":"x"})").query, "x");

  const auto graph = parsed<params::GraphParams>(R"({"entity":"e","entity_id":null})");
  EXPECT_EQ(graph.entity, "e");
  EXPECT_EQ(graph.entity_id, std::nullopt);
  EXPECT_EQ(parsed<params::HydrateParams>(R"({"dry_run":false})").dry_run, false);
}

TEST(ParamsConversion, IntegersBuiltInCodeConvertLikeReadOnes) {
  auto result =
      params::parse_params<params::RecallParams>(json::Value{{"query", "x"}, {"top_k", 5}});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->top_k, 5u);
  result = params::parse_params<params::RecallParams>(json::Value{{"query", "x"}, {"top_k", -1}});
  EXPECT_EQ(result.error(), "invalid value: integer `-1`, expected u32");
}

}  // namespace
}  // namespace quillbox
