// Rendering cost per element: render_graph over graphs of growing size (time per node or
// edge should stay flat), the reading of the same bodies alone for comparison, and
// render_recall over a 1 MiB brief.

#include "json/parse.h"
#include "render/render_graph.h"
#include "render/render_recall.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <string>

namespace {

// n nodes and 2n edges; one edge in ten points at an identifier that is no node.
std::string graph_body(std::int64_t n) {
  std::string body = R"({"nodes":[)";
  for (std::int64_t i = 0; i < n; ++i) {
    fmt::format_to(std::back_inserter(body),
                   R"({}{{"id":"n{}","name":"Node {}","kind":"Function"}})", i == 0 ? "" : ",", i,
                   i);
  }
  body += R"(],"edges":[)";
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  const auto next = [&state, n] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::int64_t>((state >> 33) % static_cast<std::uint64_t>(n));
  };
  for (std::int64_t e = 0; e < 2 * n; ++e) {
    const std::int64_t from = next();
    const std::int64_t to = next();
    const char* prefix = e % 10 == 0 ? "x" : "n";
    fmt::format_to(std::back_inserter(body), R"({}{{"from":"n{}","to":"{}{}","relation":"calls"}})",
                   e == 0 ? "" : ",", from, prefix, to);
  }
  body += "]}";
  return body;
}

void per_element_counters(benchmark::State& state, std::int64_t elements) {
  state.SetItemsProcessed(state.iterations() * elements);
  state.counters["per_element"] = benchmark::Counter(static_cast<double>(elements),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_RenderGraph(benchmark::State& state) {
  const std::int64_t nodes = state.range(0);
  const std::string body = graph_body(nodes);
  std::size_t out_bytes = 0;
  for (auto _ : state) {
    const std::string text = quillbox::render::render_graph(body);
    out_bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  per_element_counters(state, nodes * 3);
  state.counters["body_MiB"] = static_cast<double>(body.size()) / (1 << 20);
  state.counters["text_MiB"] = static_cast<double>(out_bytes) / (1 << 20);
}
BENCHMARK(BM_RenderGraph)
    ->RangeMultiplier(10)
    ->Range(1'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);

// Parsing and freeing the same bodies: the part of render_graph's time that the shared
// JSON reader takes.
void BM_ReadGraphBody(benchmark::State& state) {
  const std::int64_t nodes = state.range(0);
  const std::string body = graph_body(nodes);
  for (auto _ : state) {
    auto value = quillbox::json::parse(body);
    benchmark::DoNotOptimize(value);
  }
  per_element_counters(state, nodes * 3);
}
BENCHMARK(BM_ReadGraphBody)
    ->RangeMultiplier(10)
    ->Range(1'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);

void BM_RenderRecallBrief(benchmark::State& state) {
  const std::string brief(std::size_t{1} << 20, 'b');
  const std::string body = R"({"brief":")" + brief + R"(","hits":3})";
  for (auto _ : state) {
    const std::string text = quillbox::render::render_recall(200, body);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_RenderRecallBrief)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
