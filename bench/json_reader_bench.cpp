// The cost of reading one text: the stdio driver's tools/call line, the load gateway's recall
// answer and a larger gateway answer of nested objects, each read by json::parse and, for
// comparison, by nlohmann's SAX parser under the same rules (the tests' reference reader). Each
// value ends in its destructor, or (the "_disposed" ones) is disposed of first, as the program
// ends what it reads.

#include "json/dispose.h"
#include "json/parse.h"
#include "support/reference_json_reader.h"
#include "http_load_gateway.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

namespace {

const std::string tools_call_line =
    R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"quillbox_recall",)"
    R"("arguments":{"query":"how do we deploy","top_k":5,"token_budget":2048}}})";

std::string graph_answer() {
  std::string body = R"({"nodes":[)";
  for (int i = 0; i < 200; ++i) {
    fmt::format_to(std::back_inserter(body),
                   R"({}{{"id":"n{}","name":"Node {} \u00e9","kind":"Function","score":{}.25}})",
                   i == 0 ? "" : ",", i, i, i);
  }
  return body + "]}";
}

template <typename Read>
void read_text(benchmark::State& state, Read read, const std::string& text) {
  for (auto _ : state) {
    auto value = read(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

template <typename Read>
void read_disposed(benchmark::State& state, Read read, const std::string& text) {
  for (auto _ : state) {
    auto value = read(text);
    benchmark::DoNotOptimize(value);
    if (value) quillbox::json::dispose(*value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

const auto reader = [](const std::string& text) { return quillbox::json::parse(text); };
const auto reference = [](const std::string& text) {
  return quillbox::test::reference_parse(text);
};

BENCHMARK_CAPTURE(read_text, tools_call, reader, tools_call_line);
BENCHMARK_CAPTURE(read_text, tools_call_reference, reference, tools_call_line);
BENCHMARK_CAPTURE(read_text, recall_answer, reader, quillbox::bench::gateway_recall_body);
BENCHMARK_CAPTURE(read_text, recall_answer_reference, reference,
                  quillbox::bench::gateway_recall_body);
BENCHMARK_CAPTURE(read_text, graph_answer, reader, graph_answer());
BENCHMARK_CAPTURE(read_text, graph_answer_reference, reference, graph_answer());
BENCHMARK_CAPTURE(read_disposed, tools_call_disposed, reader, tools_call_line);
BENCHMARK_CAPTURE(read_disposed, recall_answer_disposed, reader,
                  quillbox::bench::gateway_recall_body);
BENCHMARK_CAPTURE(read_disposed, graph_answer_disposed, reader, graph_answer());

}  // namespace

BENCHMARK_MAIN();
