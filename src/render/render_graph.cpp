#include "render/render_graph.h"

#include "json/dispose.h"
#include "json/typed_read.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstddef>
#include <limits>
#include <unordered_map>
#include <vector>

namespace quillbox::render {
namespace {

constexpr std::string_view unknown_kind = "unknown";
constexpr std::size_t no_edge = std::numeric_limits<std::size_t>::max();

// Every text points into the parsed answer, which outlives the rendering.
struct Label {
  std::string_view name;
  std::string_view kind;
};

struct EdgeLine {
  std::string_view relation;
  Label target;
  std::size_t next = no_edge;
};

// A node in first-seen order, with the group of edges that leave it, chained through the
// edge list in the order of "edges".
struct NodeEntry {
  Label label;
  std::size_t first_edge = no_edge;
  std::size_t last_edge = no_edge;
};

// The node table maps an identifier to its entry; the entries hold the edge groups, so an
// edge costs one lookup for its target and one for its group.
struct Graph {
  std::unordered_map<std::string_view, std::size_t> table;
  std::vector<NodeEntry> nodes;
  std::vector<EdgeLine> edges;
};

std::string_view text_of(const json::Value& element, std::string_view key) {
  return json::as_text(json::member(element, key)).value_or("");
}

// A repeated identifier keeps its first position and takes the last element's labels.
void read_nodes(const json::Value::array_t& elements, Graph& graph) {
  graph.table.reserve(elements.size());
  graph.nodes.reserve(elements.size());
  for (const auto& element : elements) {
    const Label label{text_of(element, "name"), text_of(element, "kind")};
    const auto [entry, inserted] =
        graph.table.try_emplace(text_of(element, "id"), graph.nodes.size());
    if (inserted) {
      graph.nodes.push_back({label});
    } else {
      graph.nodes[entry->second].label = label;
    }
  }
}

// Read after all nodes, so a target shows its node's last labels. An edge whose source is
// no node belongs to no shown group and is left out here.
void read_edges(const json::Value::array_t& elements, Graph& graph) {
  graph.edges.reserve(elements.size());
  for (const auto& element : elements) {
    const auto source = graph.table.find(text_of(element, "from"));
    if (source == graph.table.end()) continue;
    const std::string_view to = text_of(element, "to");
    const auto target = graph.table.find(to);
    graph.edges.push_back({text_of(element, "relation"), target == graph.table.end()
                                                             ? Label{to, unknown_kind}
                                                             : graph.nodes[target->second].label});
    NodeEntry& node = graph.nodes[source->second];
    const std::size_t added = graph.edges.size() - 1;
    if (node.last_edge == no_edge) {
      node.first_edge = added;
    } else {
      graph.edges[node.last_edge].next = added;
    }
    node.last_edge = added;
  }
}

std::vector<std::string> graph_lines(const Graph& graph) {
  std::vector<std::string> lines;
  lines.reserve(graph.nodes.size() + graph.edges.size());
  for (const NodeEntry& node : graph.nodes) {
    lines.push_back(fmt::format("- **{}** (kind: {})", node.label.name, node.label.kind));
    for (std::size_t i = node.first_edge; i != no_edge; i = graph.edges[i].next) {
      const EdgeLine& edge = graph.edges[i];
      lines.push_back(fmt::format("  - \u2192 {} \u2192 **{}** (kind: {})", edge.relation,
                                  edge.target.name, edge.target.kind));
    }
  }
  return lines;
}

}  // namespace

std::string render_graph(std::string_view body) {
  auto reply = json::parse(body);
  if (!reply) return std::string(body);
  const json::DisposeAtExit disposal(*reply);
  const auto* nodes = json::as_array(json::member(*reply, "nodes"));
  if (!nodes) return std::string(body);

  Graph graph;
  read_nodes(*nodes, graph);
  if (const auto* edges = json::as_array(json::member(*reply, "edges"))) read_edges(*edges, graph);
  return fmt::to_string(fmt::join(graph_lines(graph), "\n"));
}

}  // namespace quillbox::render
