/*
 * Turns the gateway's hydration JSON into Markdown: a header of three counts, then a capped list
 * of edges and a capped list of unresolved nodes. render_hydrate_report parses the body and hands
 * the root to hydration_report, which appends each part to one growing string through
 * fmt::format_to. A count that does not read as a u64 shows as 0, and a missing text shows as "?".
 */
#include "render/render_hydrate_report.h"

#include "json/dispose.h"
#include "json/typed_read.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace quillbox::render {
namespace {

// The placeholders are filled in order with the mode, the isolated count, the verb, the edges
// count and the unresolved count.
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
// With 75 edges, 50 connection lines are listed and then "- … and 25 more".
constexpr std::size_t max_unresolved = 20;

// Falls back to 0 whenever as_u64 yields no value, so an absent key still gives a complete header.
std::uint64_t count_at(const json::Value& root, std::string_view key) {
  return json::as_u64(json::member(root, key)).value_or(0);
}

void append_header(std::string& report, const json::Value& root, bool dry_run) {
  fmt::format_to(std::back_inserter(report), header_template, dry_run ? dry_run_mode : written_mode,
                 count_at(root, "isolated_count"), dry_run ? dry_run_verb : written_verb,
                 count_at(root, "edges_created"), count_at(root, "unresolved_count"));
}

// A missing relation is shown as RELATES_TO rather than "?".
void append_connection(std::string& report, const json::Value& edge) {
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
  // A list that is not an array or is empty gets neither heading nor overflow line.
  if (!items || items->empty()) return;
  report.append(heading);
  const std::size_t listed = std::min(items->size(), shown);
  for (std::size_t i = 0; i < listed; ++i)
    append_item(report, (*items)[i]);
  // The overflow counts only the items left out: 23 unresolved nodes against a cap of 20 give "- …
  // and 3 more".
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

}  // namespace

// It sits outside the unnamed namespace because its header declares it, and that declaration also
// lets append_section call it before this definition.
std::string more_items_line(std::uint64_t count) { return fmt::format("- … and {} more\n", count); }

std::string render_hydrate_report(std::string_view body, bool dry_run) {
  auto root = json::parse(body);
  // On a parse failure the whole body is echoed after the prefix, with nothing cut.
  if (!root) return fmt::format(unparsable_template, body);
  // The parsed tree is disposed of when this call returns, after the report string is complete.
  const json::DisposeAtExit disposal(*root);
  return hydration_report(*root, dry_run);
}

}  // namespace quillbox::render
