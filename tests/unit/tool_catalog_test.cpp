// The catalogue of the thirteen tools and the tools/list answer written from it.

#include "mcp/protocol/dispatch.h"
#include "params/param_records.h"
#include "params/schema_cache.h"
#include "tools/tool_catalog.h"
#include "tools/tool_server.h"
#include "support/run_async.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

// Counts the allocations of the calling thread while `counting` is set, to show that an
// answer is written from the shared schemas without copying them.
namespace {
// The flag and counter are thread-local, so only allocations on the measuring thread are counted,
// and only while counting is set.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
}  // namespace

// This replaces the global operator new for the whole test binary. Size 0 asks malloc for one byte
// so a distinct pointer comes back. Failure throws std::bad_alloc, as operator new must.
void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both delete forms free with std::free to match the malloc in operator new.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace quillbox {
namespace {

namespace asio = boost::asio;

// schema points at input_schema_for<P>, so the test gets the same shared schema object the
// catalogue holds.
struct ExpectedTool {
  std::string_view name;
  std::string_view description;
  params::SharedSchema (*schema)();
};

// This array's order is also the order tools/list must write, as ToolsListKeepsTheCatalogueOrder
// checks.
const ExpectedTool expected_tools[] = {
    {"quillbox_ingest", "Push a piece of knowledge into Quillbox for future recall",
     params::input_schema_for<params::IngestParams>},
    {"quillbox_recall", "Recall relevant context from the Quillbox knowledge base",
     params::input_schema_for<params::RecallParams>},
    {"quillbox_preflight",
     "Preflight context oracle: describe your intent and get relevant context before starting a "
     "task",
     params::input_schema_for<params::PreflightParams>},
    {"quillbox_graph", "Explore entity relationships in the Quillbox knowledge graph",
     params::input_schema_for<params::GraphParams>},
    {"quillbox_graph_entry_points",
     "List entities by kind in the Quillbox knowledge graph for entry-point discovery",
     params::input_schema_for<params::GraphEntryPointsParams>},
    {"quillbox_skill_upsert", "Save or update a named skill in the Quillbox skills registry",
     params::input_schema_for<params::SkillUpsertParams>},
    {"quillbox_skill_get", "Retrieve a named skill from the Quillbox skills registry",
     params::input_schema_for<params::SkillGetParams>},
    {"quillbox_skill_list", "List skills in the Quillbox skills registry",
     params::input_schema_for<params::SkillListParams>},
    {"quillbox_skill_delete", "Delete a named skill from the Quillbox skills registry",
     params::input_schema_for<params::SkillDeleteParams>},
    {"quillbox_forget", "Delete a capsule from the Quillbox knowledge store",
     params::input_schema_for<params::ForgetParams>},
    {"quillbox_hydrate",
     "Connect isolated graph nodes to their named peers, filling in graph black spots",
     params::input_schema_for<params::HydrateParams>},
    {"quillbox_pkx_export", "Fetch a tenant's knowledge base as an PKX-formatted text bundle",
     params::input_schema_for<params::PkxExportParams>},
    {"quillbox_status", "Check gateway health and component status",
     params::input_schema_for<params::StatusParams>},
};

// Exact-name linear search; nullptr when no tool matches.
const ExpectedTool* expected_tool(std::string_view name) {
  for (const auto& tool : expected_tools) {
    if (tool.name == name) return &tool;
  }
  return nullptr;
}

// The values that a deep copy of `value` would allocate: containers, their members, strings.
std::size_t allocating_values(const json::Value& value) {
  // Each object, array and string counts one, and each object member adds one more for its key.
  // For example, {"a":"x"} counts 1 for the object, 1 for its member and 1 for "x", so 3.
  std::size_t count = value.is_object() || value.is_array() || value.is_string() ? 1 : 0;
  if (value.is_object()) count += value.size();
  if (value.is_structured()) {
    for (const auto& child : value)
      count += allocating_values(child);
  }
  return count;
}

struct Listed {
  std::string text;
  std::size_t allocations;
};

Listed list_tools(tools::ToolServer& server) {
  // Counting brackets only the tools/list answer, so the result holds just its allocations.
  return test::run_async(
      [&]() -> asio::awaitable<Listed> {
        counting = true;
        allocations = 0;
        const auto outcome = co_await mcp::answer_request(server, {2, "tools/list", json::Value()},
                                                          {2, std::make_shared<mcp::PeerInfo>()});
        counting = false;
        // std::get throws std::bad_variant_access if the outcome is not a ResultJson.
        co_return Listed{std::get<mcp::ResultJson>(outcome).text, allocations};
      },
      1);
}

TEST(ToolCatalog, HoldsTheThirteenToolsUnderTheirExactNames) {
  const auto catalog = tools::build_tool_catalog();
  ASSERT_EQ(catalog.size(), std::size(expected_tools));
  for (const auto& entry : catalog) {
    const auto key = entry.tool.name;
    // find_tool must return the entry itself, not a copy.
    EXPECT_EQ(find_tool(catalog, key), &entry);
    const auto* expected = expected_tool(key);
    ASSERT_NE(expected, nullptr) << key;
    EXPECT_EQ(entry.tool.description, expected->description) << key;
    EXPECT_EQ(entry.tool.input_schema, expected->schema()) << key;
    ASSERT_NE(entry.call, nullptr) << key;
    // A use count of 1 means the catalogue entry is the only holder of each call.
    EXPECT_EQ(entry.call.use_count(), 1) << key;
  }
  // Lookup is exact: a case change, a trailing space, a prefix or an empty name finds nothing.
  for (const auto* miss : {"quillbox_Status", "quillbox_status ", "status", "quillbox_", ""}) {
    EXPECT_EQ(find_tool(catalog, miss), nullptr) << miss;
  }
}

// Building twice on one thread must reuse the very same schema object for every tool.
TEST(ToolCatalog, CataloguesBuiltOnOneThreadShareEverySchemaObject) {
  const auto first = tools::build_tool_catalog();
  const auto second = tools::build_tool_catalog();
  for (const auto& tool : expected_tools) {
    EXPECT_EQ(find_tool(first, tool.name)->tool.input_schema.get(),
              find_tool(second, tool.name)->tool.input_schema.get())
        << tool.name;
  }
}

TEST(ToolCatalog, ToolsListWritesEveryToolWithNameDescriptionAndTheSharedSchema) {
  asio::io_context io;
  auto server = *tools::ToolServer::create(io.get_executor(), "http://127.0.0.1:1", std::nullopt);
  const auto listed = list_tools(*server);

  // The order is the catalogue's own; the bytes of each tool are fixed.
  const auto parsed = nlohmann::ordered_json::parse(listed.text);
  // The answer holds the "tools" key and nothing else.
  ASSERT_EQ(parsed.size(), 1u);
  const auto& tools = parsed.at("tools");
  ASSERT_EQ(tools.size(), std::size(expected_tools));
  std::string expected_text = R"({"tools":[)";
  std::size_t schema_values = 0;
  for (const auto& tool : tools) {
    const auto* expected = expected_tool(tool.at("name").get<std::string>());
    ASSERT_NE(expected, nullptr) << tool.dump();
    const auto schema = expected->schema();
    if (&tool != &tools.front()) expected_text += ',';
    // Name and description are dumped in that order, and the closing brace is dropped so
    // inputSchema can be appended. For example, {"name":"n","description":"d"} becomes
    // {"name":"n","description":"d","inputSchema":{…}}.
    expected_text +=
        nlohmann::ordered_json({{"name", expected->name}, {"description", expected->description}})
            .dump();
    expected_text.pop_back();
    expected_text += R"(,"inputSchema":)" + schema->dump() + '}';
    // The server's catalogue must hold the same schema that input_schema_for returns.
    EXPECT_EQ(find_tool(server->tool_catalog, expected->name)->tool.input_schema, schema);
    schema_values += allocating_values(*schema);
  }
  expected_text += "]}";
  EXPECT_EQ(listed.text, expected_text);

  // Beyond writing the schemas out, a copy of them would cost at least one allocation per
  // container, member and string; the answer's own framing costs far fewer.
  counting = true;
  allocations = 0;
  for (const auto& tool : expected_tools)
    find_tool(server->tool_catalog, tool.name)->tool.input_schema->dump();
  counting = false;
  // Allocations spent dumping the schemas are measured alone and taken off the listing's total.
  // What is left must stay below the allocations a deep copy would need.
  const auto writing = allocations;
  EXPECT_LT(listed.allocations - writing, schema_values)
      << listed.allocations << " allocations, " << writing << " of them to write the schemas, for "
      << schema_values << " schema values";
  // A second listing must give identical bytes.
  EXPECT_EQ(list_tools(*server).text, listed.text);
}

// Clients see the tools in the catalogue's fixed order, the same in every session and run.
TEST(ToolCatalog, ToolsListKeepsTheCatalogueOrder) {
  asio::io_context io;
  auto server = *tools::ToolServer::create(io.get_executor(), "http://127.0.0.1:1", std::nullopt);
  const auto tools = nlohmann::ordered_json::parse(list_tools(*server).text).at("tools");
  ASSERT_EQ(tools.size(), std::size(expected_tools));
  // Position i of the answer must name the tool at position i of expected_tools.
  for (std::size_t i = 0; i < tools.size(); ++i)
    EXPECT_EQ(tools[i].at("name"), expected_tools[i].name) << i;
}

}  // namespace
}  // namespace quillbox
