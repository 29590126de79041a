#include "json/json_reader.h"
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
  auto result = parse_params<P>(arguments_from(text));
  if (!result) return result.error();
  return std::string(accepted);
}

template <class P> P parsed(std::string_view text) {
  auto result = parse_params<P>(arguments_from(text));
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
    {outcome<RecallParams>, std::nullopt, "missing field `query`"},
    {outcome<RecallParams>, "null", "missing field `query`"},
    {outcome<RecallParams>, "{}", "missing field `query`"},
    {outcome<RecallParams>, R"({"query":null})", "invalid type: null, expected a string"},
    // The unsigned 32-bit range and the number classes.
    {outcome<RecallParams>, R"({"query":"x","top_k":4294967296})",
     "invalid value: integer `4294967296`, expected u32"},
    {outcome<RecallParams>, R"({"query":"x","top_k":-1})",
     "invalid value: integer `-1`, expected u32"},
    {outcome<RecallParams>, R"({"query":"x","top_k":5.0})",
     "invalid type: floating point `5.0`, expected u32"},
    {outcome<RecallParams>, R"({"query":"x","top_k":1e16})",
     "invalid type: floating point `1e+16`, expected u32"},
    {outcome<RecallParams>, R"({"query":"x","top_k":-0})",
     "invalid type: floating point `-0.0`, expected u32"},
    {outcome<RecallParams>, R"({"query":"x","top_k":18446744073709551616})",
     "invalid type: floating point `1.8446744073709552e+19`, expected u32"},
    {outcome<RecallParams>, R"({"query":"x","top_k":"5"})",
     "invalid type: string \"5\", expected u32"},
    {outcome<RecallParams>, R"({"query":"x","top_k":true})",
     "invalid type: boolean `true`, expected u32"},
    {outcome<RecallParams>, R"({"query":"x","top_k":[5]})", "invalid type: sequence, expected u32"},
    {outcome<RecallParams>, R"({"query":"x","top_k":{"n":5}})", "invalid type: map, expected u32"},
    {outcome<PkxExportParams>, R"({"limit":-5})", "invalid value: integer `-5`, expected u32"},
    // The first failing key in byte order wins, and a kind error wins over a missing field.
    {outcome<RecallParams>, R"({"top_k":"a","token_budget":"b"})",
     "invalid type: string \"b\", expected u32"},
    {outcome<IngestParams>, R"({"kind":1})", "invalid type: integer `1`, expected a string"},
    {outcome<IngestParams>, R"({"kind":true,"content":5})",
     "invalid type: integer `5`, expected a string"},
    // Missing fields in declaration order.
    {outcome<IngestParams>, "{}", "missing field `kind`"},
    {outcome<IngestParams>, R"({"kind":"note"})", "missing field `content`"},
    {outcome<SkillUpsertParams>, "{}", "missing field `name`"},
    // Lists, booleans and optional texts.
    {outcome<IngestParams>, R"({"kind":"note","content":"c","supersedes":"abc"})",
     "invalid type: string \"abc\", expected a sequence"},
    {outcome<IngestParams>, R"({"kind":"note","content":"c","supersedes":["a",2]})",
     "invalid type: integer `2`, expected a string"},
    {outcome<HydrateParams>, R"({"dry_run":"true"})",
     "invalid type: string \"true\", expected a boolean"},
    {outcome<HydrateParams>, R"({"dry_run":1})", "invalid type: integer `1`, expected a boolean"},
    {outcome<PreflightParams>, R"({"intent":"i","project":false})",
     "invalid type: boolean `false`, expected a string"},
    // The received string is quoted whole, with its escapes.
    {outcome<GraphParams>, R"({"depth":"a\"b\\c\td\u0000\u0001e\u0301"})",
     "invalid type: string \"a\\\"b\\\\c\\td\\0\\u{1}e\\u{301}\", expected u32"},
    // Keys are matched exactly; other keys are skipped whatever they hold.
    {outcome<RecallParams>, R"({"Query":"x"})", "missing field `query`"},
    {outcome<StatusParams>, R"({"verbose":[1,{}]})", accepted},
    {outcome<RecallParams>, R"({"query":"x","topK":"many"})", accepted},
    // Arguments that are no object at all.
    {outcome<StatusParams>, "[1]", "invalid type: sequence, expected a map"},
    {outcome<RecallParams>, R"("x")", "invalid type: string \"x\", expected a map"},
    // Ranges and lengths are the handlers' business.
    {outcome<GraphParams>, R"({"depth":9})", accepted},
    {outcome<ForgetParams>, R"({"capsule_id":""})", accepted},
    {outcome<PkxExportParams>, R"({"limit":5000})", accepted},
};

TEST(ParamsConversion, AnswersEachCaseWithItsOutcome) {
  for (const auto& c : conversion_cases) {
    EXPECT_EQ(c.parse(c.arguments), c.expected) << c.arguments.value_or("(absent)");
  }
}

TEST(ParamsConversion, RecordsWithoutRequiredFieldsAcceptNoArguments) {
  using Parse = std::string (*)(std::optional<std::string_view>);
  const Parse parses[] = {outcome<StatusParams>, outcome<SkillListParams>, outcome<GraphParams>,
                          outcome<HydrateParams>, outcome<PkxExportParams>};
  const std::optional<std::string_view> empties[] = {std::nullopt, "null", "{}"};
  for (const auto parse : parses) {
    for (const auto& arguments : empties) {
      EXPECT_EQ(parse(arguments), accepted) << arguments.value_or("(absent)");
    }
  }
}

TEST(ParamsConversion, AcceptedValuesFillTheRecord) {
  const auto ingest =
      parsed<IngestParams>(R"({"content":"","kind":"note","supersedes":["a","b"],"x":1})");
  EXPECT_EQ(ingest.kind, "note");
  EXPECT_EQ(ingest.content, "");
  EXPECT_EQ(ingest.supersedes, (std::vector<std::string>{"a", "b"}));

  EXPECT_EQ(parsed<IngestParams>(R"({"content":"c","kind":"k","supersedes":[]})").supersedes,
            std::vector<std::string>{});
  EXPECT_EQ(parsed<IngestParams>(R"({"content":"c","kind":"k","supersedes":null})").supersedes,
            std::nullopt);

  const auto recall = parsed<RecallParams>(R"({"query":"x","token_budget":0,"top_k":4294967295})");
  EXPECT_EQ(recall.top_k, 4294967295u);
  EXPECT_EQ(recall.token_budget, 0u);
  EXPECT_EQ(parsed<RecallParams>(R"({"query":"x","top_k":null})").top_k, std::nullopt);
  EXPECT_EQ(parsed<RecallParams>(R"({"query":"x","topK":5})").top_k, std::nullopt);
  EXPECT_EQ(parsed<RecallParams>(R"({"query":1,"query":"x"})").query, "x");

  const auto graph = parsed<GraphParams>(R"({"entity":"e","entity_id":null})");
  EXPECT_EQ(graph.entity, "e");
  EXPECT_EQ(graph.entity_id, std::nullopt);
  EXPECT_EQ(parsed<HydrateParams>(R"({"dry_run":false})").dry_run, false);
}

TEST(ParamsConversion, IntegersBuiltInCodeConvertLikeReadOnes) {
  auto result = parse_params<RecallParams>(json::Value{{"query", "x"}, {"top_k", 5}});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->top_k, 5u);
  result = parse_params<RecallParams>(json::Value{{"query", "x"}, {"top_k", -1}});
  EXPECT_EQ(result.error(), "invalid value: integer `-1`, expected u32");
}

}  // namespace
}  // namespace quillbox
