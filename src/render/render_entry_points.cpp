/*
 * Builds a Markdown list of one kind's entities as a counted heading, a two-column table and a
 * closing hint, or a single sentence when the list is empty.
 */
#include "render/render_entry_points.h"

#include "json/typed_read.h"
#include "render/table_cell.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

namespace quillbox::render {
namespace {

constexpr std::string_view table_head = "| Name | ID |";
constexpr std::string_view table_rule = "|------|----|";
constexpr std::string_view graph_hint =
    "Use `quillbox_graph` with one of these IDs to explore neighbors.";

}  // namespace

std::string render_entry_points(std::string_view kind, std::span<const json::Value> entities,
                                std::string_view query) {
  if (entities.empty()) {
    if (query.empty()) return fmt::format("No {} entities found.", kind);
    return fmt::format("No {} entities found matching \"{}\".", kind, query);
  }
  std::vector<std::string> lines;
  // Six lines besides the rows: the heading, a blank line, the head, the rule, a blank line and
  // the hint.
  lines.reserve(entities.size() + 6);
  lines.push_back(fmt::format("## {} entities ({} found)", kind, entities.size()));
  lines.emplace_back();
  lines.emplace_back(table_head);
  lines.emplace_back(table_rule);
  for (const auto& entity : entities) {
    lines.push_back(fmt::format("| {} | {} |", cell_text(entity, "name"), cell_text(entity, "id")));
  }
  lines.emplace_back();
  lines.emplace_back(graph_hint);
  // Lines are joined with "\n" and no trailing line feed, so two entities give eight lines.
  return fmt::to_string(fmt::join(lines, "\n"));
}

}  // namespace quillbox::render
