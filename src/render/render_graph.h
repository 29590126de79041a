#pragma once
// Markdown for the neighbourhood of a graph entity: one line per node, and under it one
// line per edge leaving that node.

#include <string>
#include <string_view>

namespace quillbox::render {

// The rendered nodes and edges; the body itself, unchanged, when it is not a JSON object
// with a "nodes" array. Cost grows linearly with the number of nodes plus edges.
std::string render_graph(std::string_view body);

}  // namespace quillbox::render
