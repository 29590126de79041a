/*
 * Builds a Markdown table with one row per skill, in input order, and a footer that splits the
 * total into project-scoped and tenant-global counts. An empty span gives a fixed sentence instead
 * of an empty table.
 */
#include "render/render_skill_list.h"

#include "json/typed_read.h"
#include "render/table_cell.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string_view>
#include <vector>

namespace quillbox::render {
namespace {

constexpr std::string_view no_skills = "No skills found for this scope.";
constexpr std::string_view table_head = "| Name | Scope | Updated |";
constexpr std::string_view table_rule = "|------|-------|---------|";
constexpr std::string_view project_prefix = "project:";

}  // namespace

std::string render_skill_list(std::span<const json::Value> skills) {
  if (skills.empty()) return std::string(no_skills);
  std::vector<std::string> lines;
  // The four extra lines are the head, the rule, the blank line and the footer.
  lines.reserve(skills.size() + 4);
  lines.emplace_back(table_head);
  lines.emplace_back(table_rule);
  std::size_t project_scoped = 0;
  for (const auto& skill : skills) {
    const std::string_view scope = cell_text(skill, "scope");
    // A missing scope reads as "?", which lacks the prefix and so counts as tenant-global. For
    // example, three skills with one "project:x" scope give "_3 skills (1 project-scoped, 2
    // tenant-global)._".
    if (scope.starts_with(project_prefix)) ++project_scoped;
    lines.push_back(fmt::format("| {} | {} | {} |", cell_text(skill, "name"), scope,
                                cell_text(skill, "updated_at")));
  }
  // This empty element becomes a blank line between table and footer once the lines are joined
  // with newlines.
  lines.emplace_back();
  lines.push_back(fmt::format("_{} skills ({} project-scoped, {} tenant-global)._", skills.size(),
                              project_scoped, skills.size() - project_scoped));
  return fmt::to_string(fmt::join(lines, "\n"));
}

}  // namespace quillbox::render
