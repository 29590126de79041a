/*
 * Checks that render_skill_list writes skills as a Markdown table of name, scope and update time.
 * A footer gives the total and how many are project-scoped; every other skill counts as
 * tenant-global. Entries that are not objects and fields that are not strings show "?". Cell text
 * is written without escaping.
 */
#include "render/render_skill_list.h"

#include "json/typed_read.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox {
namespace {

// The test text must be a JSON array, since both the parse result and the array are dereferenced
// directly.
std::string render(const std::string& skills_json) {
  const auto skills = json::parse(skills_json);
  return render::render_skill_list(*json::as_array(skills.value()));
}

// An empty array gives this sentence and no table.
TEST(RenderSkillList, SaysSoWhenThereAreNoSkills) {
  EXPECT_EQ(render::render_skill_list({}), "No skills found for this scope.");
}

TEST(RenderSkillList, RendersTableAndFooter) {
  EXPECT_EQ(render(R"([{"name":"deploy","scope":"project:web","updated_at":"2025-01-01"}])"),
            "| Name | Scope | Updated |\n"
            "|------|-------|---------|\n"
            "| deploy | project:web | 2025-01-01 |\n"
            "\n"
            "_1 skills (1 project-scoped, 0 tenant-global)._");
}

// An empty name is still a string and stays empty. A numeric updated_at shows "?". A missing or
// null scope counts as tenant-global. The total has no singular form.
TEST(RenderSkillList, ShowsQuestionMarksForMissingTextsAndCountsThemTenantGlobal) {
  EXPECT_EQ(render(R"([7,"deploy",{"name":"a","updated_at":5},{"name":"","scope":null,)"
                   R"("updated_at":"t"},{"name":"a","scope":"global","updated_at":"t"}])"),
            "| Name | Scope | Updated |\n"
            "|------|-------|---------|\n"
            "| ? | ? | ? |\n"
            "| ? | ? | ? |\n"
            "| a | ? | ? |\n"
            "|  | ? | t |\n"
            "| a | global | t |\n"
            "\n"
            "_5 skills (0 project-scoped, 5 tenant-global)._");
}

// Only a scope starting with exactly "project:" counts, even with nothing after it. Capital P, a
// missing colon or the prefix found later all count as tenant-global. The pipe and newline are
// written into cells as they are.
TEST(RenderSkillList, CountsOnlyAnExactLowerCaseProjectPrefix) {
  EXPECT_EQ(render(R"([{"name":"a","scope":"project:","updated_at":"t"},)"
                   R"({"name":"b","scope":"Project:web","updated_at":"t"},)"
                   R"({"name":"c","scope":"project","updated_at":"t"},)"
                   R"({"name":"d","scope":"my-project:web","updated_at":"t"},)"
                   R"({"name":"e|f","scope":"project:x\ny","updated_at":"t"}])"),
            "| Name | Scope | Updated |\n"
            "|------|-------|---------|\n"
            "| a | project: | t |\n"
            "| b | Project:web | t |\n"
            "| c | project | t |\n"
            "| d | my-project:web | t |\n"
            "| e|f | project:x\ny | t |\n"
            "\n"
            "_5 skills (2 project-scoped, 3 tenant-global)._");
}

}  // namespace
}  // namespace quillbox
