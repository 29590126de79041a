/*
 * Pairs each tool's argument record, a plain aggregate, with a ParamsTable specialization that
 * maps each JSON argument name to a member pointer and a description, and gives some fields a
 * Range. parse_params walks a table to fill a value-initialized record through those member
 * pointers. The schema cache keys its entries by each table's name, so every name must stay
 * distinct. An optional member is left empty when its argument is absent or null, and that
 * emptiness is how a handler knows a default is needed.
 */
#pragma once
// The thirteen parameter records, one per tool, each followed by its field table. The
// records fill in no defaults and check no ranges: the handlers do that, with the ranges of
// these tables.

#include "params/param_field.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::params {

// supersedes is optional as a whole: an absent or null list leaves it empty, but a list that is
// present must hold only strings, or the whole call fails.
struct IngestParams {
  std::string kind;
  std::string content;
  std::optional<std::vector<std::string>> supersedes;
};

template <> struct ParamsTable<IngestParams> {
  static constexpr std::string_view name = "IngestParams";
  // The array size must match the number of initializers written; std::array rejects too many at
  // compile time but silently value-initializes any extra slots.
  static constexpr std::array<Field<IngestParams>, 3> fields{{
      {"kind", "Kind: prompt, response, tool_call, diff, error, note.", &IngestParams::kind},
      {"content", "The content to ingest.", &IngestParams::content},
      {"supersedes", "Optional list of capsule IDs that this new capsule supersedes.",
       &IngestParams::supersedes},
  }};
};

struct RecallParams {
  std::string query;
  // top_k has no Range, so parsing accepts any value from 0 to 4294967295; only token_budget is
  // given bounds, 128 to 16384.
  std::optional<std::uint32_t> top_k;
  std::optional<std::uint32_t> token_budget;
};

template <> struct ParamsTable<RecallParams> {
  static constexpr std::string_view name = "RecallParams";
  static constexpr std::array<Field<RecallParams>, 3> fields{{
      {"query", "Natural language query.", &RecallParams::query},
      {"top_k", "Max results (default 10).", &RecallParams::top_k},
      {"token_budget", "Optional token budget for the packed brief ({min}-{max}).",
       &RecallParams::token_budget, Range{128, 16384}},
  }};
};

struct PreflightParams {
  std::string intent;
  std::optional<std::string> project;
  std::optional<std::uint32_t> token_budget;
  std::optional<std::uint32_t> graph_depth;
};

// The token_budget bound comes from RecallParams' table through range_of rather than being written
// again, so that table must stay declared above this one.
template <> struct ParamsTable<PreflightParams> {
  static constexpr std::string_view name = "PreflightParams";
  static constexpr std::array<Field<PreflightParams>, 4> fields{{
      {"intent", "Plain-language description of what you intend to do.", &PreflightParams::intent},
      {"project", "Optional project slug to scope the search.", &PreflightParams::project},
      {"token_budget", "Token budget for the returned brief ({min}-{max}, default 4096).",
       &PreflightParams::token_budget, range_of<RecallParams>("token_budget")},
      {"graph_depth", "Graph traversal depth ({min}-{max}, default 2).",
       &PreflightParams::graph_depth, Range{1, 5}},
  }};
};

// Both starting points are optional, so a call that gives neither still parses; choosing between
// them is left to the handler.
struct GraphParams {
  std::optional<std::string> entity;
  std::optional<std::string> entity_id;
  std::optional<std::uint32_t> depth;
};

// depth borrows PreflightParams' graph_depth range, 1 to 5, through range_of, which ties the two
// tools to one bound.
template <> struct ParamsTable<GraphParams> {
  static constexpr std::string_view name = "GraphParams";
  static constexpr std::array<Field<GraphParams>, 3> fields{{
      {"entity", "Entity name to start from. Ignored when entity_id is also provided.",
       &GraphParams::entity},
      {"entity_id",
       "Entity UUID to start from (takes precedence over entity name when both are set).",
       &GraphParams::entity_id},
      {"depth", "Traversal depth ({min}-{max}, default 2).", &GraphParams::depth,
       range_of<PreflightParams>("graph_depth")},
  }};
};

// kind is a required string, and the kinds listed in its description are not checked anywhere in
// this table.
struct GraphEntryPointsParams {
  std::string kind;
  std::optional<std::string> query;
  std::optional<std::uint32_t> limit;
};

template <> struct ParamsTable<GraphEntryPointsParams> {
  static constexpr std::string_view name = "GraphEntryPointsParams";
  static constexpr std::array<Field<GraphEntryPointsParams>, 3> fields{{
      {"kind",
       "Node kind to list. One of: Capsule, Chunk, Commit, Concept, Crate,\n"
       "Decision, Endpoint, Entity, Error, File, Function, Migration, Test, Tool, Trait.",
       &GraphEntryPointsParams::kind},
      {"query", "Optional case-insensitive substring filter on entity name.",
       &GraphEntryPointsParams::query},
      {"limit", "Maximum results to return ({min}–{max}, default 20).",
       &GraphEntryPointsParams::limit, Range{1, 100}},
  }};
};

// The name pattern appears only in the description text; parsing accepts any string here.
struct SkillUpsertParams {
  std::string name;
  std::string content;
  std::optional<std::string> project;
};

template <> struct ParamsTable<SkillUpsertParams> {
  static constexpr std::string_view name = "SkillUpsertParams";
  static constexpr std::array<Field<SkillUpsertParams>, 3> fields{{
      {"name", "Skill name matching `^[a-z0-9][a-z0-9-]{0,63}$`.", &SkillUpsertParams::name},
      {"content", "The skill content (prompt, instructions, etc.).", &SkillUpsertParams::content},
      {"project", "Optional project slug to scope this skill.", &SkillUpsertParams::project},
  }};
};

struct SkillGetParams {
  std::string name;
  std::optional<std::string> project;
};

template <> struct ParamsTable<SkillGetParams> {
  static constexpr std::string_view name = "SkillGetParams";
  static constexpr std::array<Field<SkillGetParams>, 2> fields{{
      {"name", "Skill name to retrieve.", &SkillGetParams::name},
      {"project", "Optional project slug; applies project-first resolution when set.",
       &SkillGetParams::project},
  }};
};

// Its only field is optional, so absent arguments parse to an empty record.
struct SkillListParams {
  std::optional<std::string> project;
};

template <> struct ParamsTable<SkillListParams> {
  static constexpr std::string_view name = "SkillListParams";
  static constexpr std::array<Field<SkillListParams>, 1> fields{{
      {"project",
       "Optional project slug to list project-scoped skills (merged with tenant-global).",
       &SkillListParams::project},
  }};
};

struct SkillDeleteParams {
  std::string name;
  std::optional<std::string> project;
};

template <> struct ParamsTable<SkillDeleteParams> {
  static constexpr std::string_view name = "SkillDeleteParams";
  static constexpr std::array<Field<SkillDeleteParams>, 2> fields{{
      {"name", "Skill name to delete.", &SkillDeleteParams::name},
      {"project", "Optional project slug; deletes the project-scoped version only when set.",
       &SkillDeleteParams::project},
  }};
};

// Here the Range bounds the length of the text, 1 to 128 characters according to the description,
// rather than a number.
struct ForgetParams {
  std::string capsule_id;
};

template <> struct ParamsTable<ForgetParams> {
  static constexpr std::string_view name = "ForgetParams";
  static constexpr std::array<Field<ForgetParams>, 1> fields{{
      {"capsule_id", "Capsule ID to delete ({min}-{max} characters).", &ForgetParams::capsule_id,
       Range{1, 128}},
  }};
};

// Only JSON true or false fills dry_run; the string "true" fails with an invalid type error.
struct HydrateParams {
  std::optional<bool> dry_run;
};

template <> struct ParamsTable<HydrateParams> {
  static constexpr std::string_view name = "HydrateParams";
  static constexpr std::array<Field<HydrateParams>, 1> fields{{
      {"dry_run", "When true, only report what would be done without creating any edges.",
       &HydrateParams::dry_run},
  }};
};

struct PkxExportParams {
  std::optional<std::uint32_t> limit;
};

template <> struct ParamsTable<PkxExportParams> {
  static constexpr std::string_view name = "PkxExportParams";
  static constexpr std::array<Field<PkxExportParams>, 1> fields{{
      {"limit", "Maximum concepts to include in the response ({min}-{max}, default 200).",
       &PkxExportParams::limit, Range{1, 1000}},
  }};
};

// The table has zero fields, so every key of an arguments object is skipped and any object parses.
struct StatusParams {};

template <> struct ParamsTable<StatusParams> {
  static constexpr std::string_view name = "StatusParams";
  static constexpr std::array<Field<StatusParams>, 0> fields{};
};

}  // namespace quillbox::params
