/*
 * Runs the gateway's graph hydration and renders its report as Markdown. handle_hydrate sends a
 * POST built by hydrate_request, and hydrate_answer checks the status, parses the body and hands
 * the root to hydration_report. The report is a header of three counts followed by the connections
 * and unresolved sections. append_section caps each section and closes it with more_items_line
 * when items were left out. The dry_run flag reaches both the request and the wording of the
 * header.
 */
#include "server/hydrate_tool.h"

#include "gateway/request.h"
#include "json/json_read.h"
#include "render/gateway_messages.h"
#include "server/gateway_call.h"
#include "server/tool_server.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace asio = boost::asio;

namespace quillbox {
namespace {

constexpr std::string_view hydrate_path = "/api/v1/graph/hydrate";

constexpr std::string_view header_template =
    "## Graph hydration ({})\n\n- Isolated nodes found: {}\n- Edges {}: {}\n- Still unresolved: "
    "{}\n";
constexpr std::string_view dry_run_mode = "DRY RUN — no edges written";
constexpr std::string_view written_mode = "edges written";
constexpr std::string_view dry_run_verb = "would be created";
constexpr std::string_view written_verb = "created";
constexpr std::string_view connections_heading = "\n### Connections\n";
constexpr std::string_view connection_template = "- {} ({}) --{}--> {} ({})\n";
constexpr std::string_view unresolved_heading = "\n### Unresolved (no name match found)\n";
constexpr std::string_view unresolved_template = "- {} ({})\n";
constexpr std::string_view unparsable_template = "could not parse hydration report: {}";

// The lists are cut so that a large graph keeps the answer readable.
constexpr std::size_t max_connections = 50;
constexpr std::size_t max_unresolved = 20;

gateway::Request hydrate_request(const ToolServer& server, bool dry_run) {
  auto request = gateway::start_request(server.http_client, gateway::Method::post,
                                        gateway::request_address(server.gateway_url, hydrate_path));
  request = gateway::apply_api_key(std::move(request), server.api_key);
  // A real run sends no query at all; only a dry run adds dry_run=true.
  if (!dry_run) return request;
  return gateway::with_query(std::move(request), {{"dry_run", "true"}});
}

std::uint64_t count_at(const json::Value& root, std::string_view key) {
  // A count that is missing, or is not an unsigned integer, shows as 0.
  return json::as_u64(json::member(root, key)).value_or(0);
}

void append_header(std::string& report, const json::Value& root, bool dry_run) {
  // For a dry run the header reads "## Graph hydration (DRY RUN — no edges written)" with the line
  // "- Edges would be created: N".
  fmt::format_to(std::back_inserter(report), header_template, dry_run ? dry_run_mode : written_mode,
                 count_at(root, "isolated_count"), dry_run ? dry_run_verb : written_verb,
                 count_at(root, "edges_created"), count_at(root, "unresolved_count"));
}

void append_connection(std::string& report, const json::Value& edge) {
  // An edge without a text relation is shown as RELATES_TO, and every other missing part as "?".
  fmt::format_to(std::back_inserter(report), connection_template,
                 json::text_or(json::member(edge, "from_name"), "?"),
                 json::text_or(json::member(edge, "from_kind"), "?"),
                 json::text_or(json::member(edge, "relation"), "RELATES_TO"),
                 json::text_or(json::member(edge, "to_name"), "?"),
                 json::text_or(json::member(edge, "to_kind"), "?"));
}

void append_unresolved(std::string& report, const json::Value& node) {
  fmt::format_to(std::back_inserter(report), unresolved_template,
                 json::text_or(json::member(node, "name"), "?"),
                 json::text_or(json::member(node, "kind"), "?"));
}

// A heading, at most `shown` lines and the overflow line; nothing for a missing or empty list.
template <typename AppendItem>
void append_section(std::string& report, const json::Value& list, std::string_view heading,
                    std::size_t shown, AppendItem append_item) {
  const auto* items = json::as_array(list);
  if (!items || items->empty()) return;
  report.append(heading);
  // For example, 73 edges with a cap of 50 list the first 50 in array order, followed by "- … and
  // 23 more".
  const std::size_t listed = std::min(items->size(), shown);
  for (std::size_t i = 0; i < listed; ++i)
    append_item(report, (*items)[i]);
  if (items->size() > shown) report.append(more_items_line(items->size() - shown));
}

std::string hydration_report(const json::Value& root, bool dry_run) {
  std::string report;
  append_header(report, root, dry_run);
  append_section(report, json::member(root, "edges"), connections_heading, max_connections,
                 append_connection);
  append_section(report, json::member(root, "unresolved"), unresolved_heading, max_unresolved,
                 append_unresolved);
  return report;
}

std::string hydrate_answer(const GatewayReply& reply, bool dry_run) {
  // Any 2xx status is parsed; any other status gives the gateway error text.
  if (!is_success_status(reply.status)) return gateway_error_message(reply.status, reply.body);
  const auto root = json::parse(reply.body);
  // A success body that is not JSON is quoted whole inside the parse-failure text.
  if (!root) return fmt::format(unparsable_template, reply.body);
  return hydration_report(*root, dry_run);
}

}  // namespace

// Defined outside the unnamed namespace because the header declares it.
std::string more_items_line(std::uint64_t count) { return fmt::format("- … and {} more\n", count); }

asio::awaitable<std::string> handle_hydrate(const ToolServer& server, HydrateParams params) {
  // An absent flag means a real run that writes edges.
  const bool dry_run = params.dry_run.value_or(false);
  auto called = co_await call_gateway(
      server.gateway_url, [&server, dry_run] { return hydrate_request(server, dry_run); });
  if (auto* text = std::get_if<std::string>(&called)) co_return std::move(*text);
  co_return hydrate_answer(std::get<GatewayReply>(called), dry_run);
}

}  // namespace quillbox
