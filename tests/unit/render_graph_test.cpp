#include "render/render_graph.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox {
namespace {

TEST(RenderGraph, HandsBackABodyWithoutANodesArrayUnchanged) {
  for (const std::string body :
       {"", "no body", "not json", "[1,2]", R"({"edges":[]})", R"({"nodes":{"id":"a"}})",
        R"({"nodes":null})", "{\"nodes\":[]} trailing", " {\"nodes\":[{\"id\":\"a\"}]}x"}) {
    EXPECT_EQ(render::render_graph(body), body);
  }
}

TEST(RenderGraph, RendersNothingForNoNodes) {
  EXPECT_EQ(render::render_graph(R"({"nodes":[],"edges":[{"from":"a","to":"b","relation":"R"}]})"),
            "");
}

struct Case {
  const char* what;
  std::string body;
  std::string expected;
};

TEST(RenderGraph, GroupsEdgesUnderTheirSourceNodes) {
  const Case cases[] = {
      {"target outside the table",
       R"({"nodes":[{"id":"a","name":"A","kind":"K"}],)"
       R"("edges":[{"from":"a","to":"b","relation":"R"}]})",
       "- **A** (kind: K)\n  - \xE2\x86\x92 R \xE2\x86\x92 **b** (kind: unknown)"},
      {"repeated id keeps first place and last labels",
       R"({"nodes":[{"id":"a","name":"A1","kind":"K1"},{"id":"c","name":"C","kind":"K"},)"
       R"({"id":"a","name":"A2","kind":"K2"}],"edges":[{"from":"c","to":"a","relation":"R"}]})",
       "- **A2** (kind: K2)\n- **C** (kind: K)\n"
       "  - \xE2\x86\x92 R \xE2\x86\x92 **A2** (kind: K2)"},
      {"edge from no node is dropped, later edges stay",
       R"({"nodes":[{"id":"a","name":"A","kind":"K"}],)"
       R"("edges":[{"from":"x","to":"a","relation":"R"},)"
       R"({"from":"a","to":"z","relation":"S"}]})",
       "- **A** (kind: K)\n  - \xE2\x86\x92 S \xE2\x86\x92 **z** (kind: unknown)"},
      {"duplicate edges and a self loop",
       R"({"nodes":[{"id":"a","name":"A","kind":"K"}],)"
       R"("edges":[{"from":"a","to":"a","relation":"R"},)"
       R"({"from":"a","to":"a","relation":"R"}]})",
       "- **A** (kind: K)\n  - \xE2\x86\x92 R \xE2\x86\x92 **A** (kind: K)\n"
       "  - \xE2\x86\x92 R \xE2\x86\x92 **A** (kind: K)"},
      {"edges in array order under a later node",
       R"({"nodes":[{"id":"a","name":"A","kind":"K"},{"id":"b","name":"B","kind":"L"}],)"
       R"("edges":[{"from":"b","to":"a","relation":"R1"},{"from":"a","to":"b","relation":"R2"},)"
       R"({"from":"b","to":"q","relation":"R3"}]})",
       "- **A** (kind: K)\n  - \xE2\x86\x92 R2 \xE2\x86\x92 **B** (kind: L)\n- **B** (kind: L)\n"
       "  - \xE2\x86\x92 R1 \xE2\x86\x92 **A** (kind: K)\n"
       "  - \xE2\x86\x92 R3 \xE2\x86\x92 **q** (kind: unknown)"},
      {"no edges key", R"({"nodes":[{"id":"a","name":"A","kind":"K"}]})", "- **A** (kind: K)"},
      {"edges not an array",
       R"({"nodes":[{"id":"a","name":"A","kind":"K"}],"edges":{"from":"a","to":"b"}})",
       "- **A** (kind: K)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render::render_graph(c.body), c.expected) << c.what;
  }
}

TEST(RenderGraph, MissingOrWrongTypedTextsAreEmpty) {
  const Case cases[] = {
      {"node without name and kind, edge without relation",
       R"({"nodes":[{"id":"a"}],"edges":[{"from":"a","to":"b"}]})",
       "- **** (kind: )\n  - \xE2\x86\x92  \xE2\x86\x92 **b** (kind: unknown)"},
      {"nodes without a text id merge and meet edges without a text to",
       R"({"nodes":[{"name":"N1","kind":"K1"},{"id":"a","name":"A","kind":"K"},)"
       R"({"id":5,"name":"N2","kind":"K2"},"bare"],)"
       R"("edges":[{"from":"a","relation":"R"},{"to":"a","relation":"S"}]})",
       "- **** (kind: )\n  - \xE2\x86\x92 S \xE2\x86\x92 **A** (kind: K)\n- **A** (kind: K)\n"
       "  - \xE2\x86\x92 R \xE2\x86\x92 **** (kind: )"},
      {"values inserted unchanged",
       R"({"nodes":[{"id":"a","name":" *A*\n|","kind":"K\u2192"}],"edges":[7]})",
       "- ** *A*\n|** (kind: K\xE2\x86\x92)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render::render_graph(c.body), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace quillbox
