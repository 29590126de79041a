#include "render/render_entry_points.h"

#include "json/typed_read.h"

#include <gtest/gtest.h>

namespace quillbox {
namespace {

TEST(RenderEntryPoints, SaysNothingWasFoundWithOrWithoutTheQuery) {
  EXPECT_EQ(render::render_entry_points("Function", {}, "auth"),
            "No Function entities found matching \"auth\".");
  EXPECT_EQ(render::render_entry_points("Function", {}, ""), "No Function entities found.");
}

TEST(RenderEntryPoints, ListsEveryEntityInOrderWithQuestionMarksForMissingTexts) {
  const auto entities = json::parse(
      R"([{"name":"x","id":"1"},{"id":"2"},3,{"name":"a|b","id":7},{"name":"x","id":"1"}])");
  ASSERT_TRUE(entities);
  EXPECT_EQ(render::render_entry_points("Concept", *json::as_array(*entities), "ignored"),
            "## Concept entities (5 found)\n"
            "\n"
            "| Name | ID |\n"
            "|------|----|\n"
            "| x | 1 |\n"
            "| ? | 2 |\n"
            "| ? | ? |\n"
            "| a|b | ? |\n"
            "| x | 1 |\n"
            "\n"
            "Use `quillbox_graph` with one of these IDs to explore neighbors.");
}

TEST(RenderEntryPoints, SaysEntitiesAlsoForOne) {
  const auto entities = json::parse(R"([{"name":"","id":""}])");
  ASSERT_TRUE(entities);
  EXPECT_EQ(render::render_entry_points("", *json::as_array(*entities), ""),
            "##  entities (1 found)\n\n| Name | ID |\n|------|----|\n|  |  |\n\n"
            "Use `quillbox_graph` with one of these IDs to explore neighbors.");
}

}  // namespace
}  // namespace quillbox
