/*
 * Checks the JSON Schema that params::input_schema_for builds for each parameter record, compared
 * byte for byte as dumped text, and how the returned schema objects are shared. Each SchemaCase
 * row pairs a record's name with a function that dumps that record's schema and with the exact
 * text expected, and one test walks the whole table. The other two tests compare the returned
 * pointers: within one thread repeated calls for a record yield the same object and different
 * records yield different ones, while a second thread gets a distinct object whose dump is equal.
 */
#include "params/param_records.h"
#include "params/schema_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

namespace quillbox {
namespace {

// Dumps the schema for P as compact text; each instantiation is a capture-free function, so rows
// for different record types fit one table of the same row type.
template <class P> std::string written_schema() { return params::input_schema_for<P>()->dump(); }

struct SchemaCase {
  // Used only to label a failing row, so a mismatch names the record rather than a table index.
  std::string_view record;
  // A plain function pointer, filled with a written_schema instantiation; it is called only when
  // the row is checked.
  std::string (*written)();
  // Built from adjacent raw literals joined at compile time. Keys are in alphabetical order at
  // every level, optional fields carry "nullable":true and stay out of "required", and unsigned
  // fields carry "format":"uint32" with "minimum":0.
  std::string expected;
};

// A record whose fields are all optional, such as GraphParams, has no "required" key, and
// StatusParams, with no fields, has no "properties" key either; the expected text must match that
// shape exactly.
const SchemaCase schema_cases[] = {
    {"IngestParams", written_schema<params::IngestParams>,
     R"({"$schema":"http://json-schema.org/draft-07/schema#","properties":{)"
     R"("content":{"description":"The content to ingest.","type":"string"},)"
     R"("kind":{"description":"Kind: prompt, response, tool_call, diff, error, note.","type":"string"},)"
     R"("supersedes":{"description":"Optional list of capsule IDs that this new capsule supersedes.",)"
     R"("items":{"type":"string"},"nullable":true,"type":"array"}},)"
     R"("required":["kind","content"],"title":"IngestParams","type":"object"})"},
    {"RecallParams", written_schema<params::RecallParams>,
     R"({"$schema":"http://json-schema.org/draft-07/schema#","properties":{)"
     R"("query":{"description":"Natural language query.","type":"string"},)"
     R"("token_budget":{"description":"Optional token budget for the packed brief (128-16384).",)"
     R"("format":"uint32","minimum":0,"nullable":true,"type":"integer"},)"
     R"("top_k":{"description":"Max results (default 10).",)"
     R"("format":"uint32","minimum":0,"nullable":true,"type":"integer"}},)"
     R"("required":["query"],"title":"RecallParams","type":"object"})"},
    {"PreflightParams", written_schema<params::PreflightParams>,
     R"({"$schema":"http://json-schema.org/draft-07/schema#","properties":{)"
     R"("graph_depth":{"description":"Graph traversal depth (1-5, default 2).",)"
     R"("format":"uint32","minimum":0,"nullable":true,"type":"integer"},)"
     R"("intent":{"description":"Plain-language description of what you intend to do.",)"
     R"("type":"string"},)"
     R"("project":{"description":"Optional project slug to scope the search.",)"
     R"("nullable":true,"type":"string"},)"
     R"("token_budget":{"description":"Token budget for the returned brief (128-16384, default 4096).",)"
     R"("format":"uint32","minimum":0,"nullable":true,"type":"integer"}},)"
     R"("required":["intent"],"title":"PreflightParams","type":"object"})"},
    {"GraphParams", written_schema<params::GraphParams>,
     R"({"$schema":"http://json-schema.org/draft-07/schema#","properties":{)"
     R"("depth":{"description":"Traversal depth (1-5, default 2).",)"
     R"("format":"uint32","minimum":0,"nullable":true,"type":"integer"},)"
     R"("entity":{"description":"Entity name to start from. Ignored when entity_id is also provided.",)"
     R"("nullable":true,"type":"string"},)"
     R"("entity_id":{"description":"Entity UUID to start from (takes precedence over entity name )"
     R"(when both are set).","nullable":true,"type":"string"}},)"
     R"("title":"GraphParams","type":"object"})"},
    {"GraphEntryPointsParams", written_schema<params::GraphEntryPointsParams>,
     R"({"$schema":"http://json-schema.org/draft-07/schema#","properties":{)"
     R"("kind":{"description":"Node kind to list. One of: Capsule, Chunk, Commit, Concept, Crate,\n)"
     R"(Decision, Endpoint, Entity, Error, File, Function, Migration, Test, Tool, Trait.",)"
     R"("type":"string"},)"
     R"("limit":{"description":"Maximum results to return (1)"
     "\xE2\x80\x93"
     R"(100, default 20).","format":"uint32","minimum":0,"nullable":true,"type":"integer"},)"
     R"("query":{"description":"Optional case-insensitive substring filter on entity name.",)"
     R"("nullable":true,"type":"string"}},)"
     R"("required":["kind"],"title":"GraphEntryPointsParams","type":"object"})"},
    {"SkillUpsertParams", written_schema<params::SkillUpsertParams>,
     R"({"$schema":"http://json-schema.org/draft-07/schema#","properties":{)"
     R"("content":{"description":"The skill content (prompt, instructions, etc.).",)"
     R"("type":"string"},)"
     R"("name":{"description":"Skill name matching `^[a-z0-9][a-z0-9-]{0,63}$`.",)"
     R"("type":"string"},)"
     R"("project":{"description":"Optional project slug to scope this skill.",)"
     R"("nullable":true,"type":"string"}},)"
     R"("required":["name","content"],"title":"SkillUpsertParams","type":"object"})"},
    {"SkillGetParams", written_schema<params::SkillGetParams>,
     R"({"$schema":"http://json-schema.org/draft-07/schema#","properties":{)"
     R"("name":{"description":"Skill name to retrieve.","type":"string"},)"
     R"("project":{"description":"Optional project slug; applies project-first resolution )"
     R"(when set.","nullable":true,"type":"string"}},)"
     R"("required":["name"],"title":"SkillGetParams","type":"object"})"},
    {"SkillListParams", written_schema<params::SkillListParams>,
     R"({"$schema":"http://json-schema.org/draft-07/schema#","properties":{)"
     R"("project":{"description":"Optional project slug to list project-scoped skills )"
     R"((merged with tenant-global).","nullable":true,"type":"string"}},)"
     R"("title":"SkillListParams","type":"object"})"},
    {"SkillDeleteParams", written_schema<params::SkillDeleteParams>,
     R"({"$schema":"http://json-schema.org/draft-07/schema#","properties":{)"
     R"("name":{"description":"Skill name to delete.","type":"string"},)"
     R"("project":{"description":"Optional project slug; deletes the project-scoped version )"
     R"(only when set.","nullable":true,"type":"string"}},)"
     R"("required":["name"],"title":"SkillDeleteParams","type":"object"})"},
    {"ForgetParams", written_schema<params::ForgetParams>,
     R"({"$schema":"http://json-schema.org/draft-07/schema#","properties":{)"
     R"("capsule_id":{"description":"Capsule ID to delete (1-128 characters).",)"
     R"("type":"string"}},)"
     R"("required":["capsule_id"],"title":"ForgetParams","type":"object"})"},
    {"HydrateParams", written_schema<params::HydrateParams>,
     R"({"$schema":"http://json-schema.org/draft-07/schema#","properties":{)"
     R"("dry_run":{"description":"When true, only report what would be done without creating )"
     R"(any edges.","nullable":true,"type":"boolean"}},)"
     R"("title":"HydrateParams","type":"object"})"},
    {"PkxExportParams", written_schema<params::PkxExportParams>,
     R"({"$schema":"http://json-schema.org/draft-07/schema#","properties":{)"
     R"("limit":{"description":"Maximum concepts to include in the response (1-1000, default 200).",)"
     R"("format":"uint32","minimum":0,"nullable":true,"type":"integer"}},)"
     R"("title":"PkxExportParams","type":"object"})"},
    {"StatusParams", written_schema<params::StatusParams>,
     R"({"$schema":"http://json-schema.org/draft-07/schema#","title":"StatusParams",)"
     R"("type":"object"})"},
};

// EXPECT rather than ASSERT, so every record that differs is reported in one run, each labelled
// with its name.
TEST(InputSchema, EveryRecordIsWrittenExactly) {
  for (const auto& c : schema_cases) {
    EXPECT_EQ(c.written(), c.expected) << c.record;
  }
}

TEST(InputSchema, OneThreadSharesOneObjectPerRecord) {
  // Two calls for the same record in one thread must hand back the very same object, not an equal
  // copy.
  const auto first = params::input_schema_for<params::RecallParams>();
  const auto second = params::input_schema_for<params::RecallParams>();
  EXPECT_EQ(first.get(), second.get());
  // A different record must not share that object, so the sharing is per record type.
  EXPECT_NE(first.get(), params::input_schema_for<params::GraphParams>().get());
}

TEST(InputSchema, AnotherThreadGeneratesItsOwnEqualObject) {
  // Taken first, so this thread's object exists before the other thread asks for its own.
  const auto here = params::input_schema_for<params::RecallParams>();
  params::SharedSchema there;
  // The lambda writes into there by reference; join waits for it to finish, so the write is
  // complete before the checks read it.
  std::thread([&there] { there = params::input_schema_for<params::RecallParams>(); }).join();
  // ASSERT stops the test before the dereferences below if the other thread got no schema.
  ASSERT_NE(there, nullptr);
  // Distinct addresses show the second thread built its own object rather than reusing this
  // thread's.
  EXPECT_NE(here.get(), there.get());
  // The two objects still hold the same schema, so separate generation changes nothing in the
  // text.
  EXPECT_EQ(here->dump(), there->dump());
}

}  // namespace
}  // namespace quillbox
