// A ping on a stdio session while another call of the same session renders a graph of a
// million nodes: every ping's round trip from the call's start until its answer arrives, and
// how long the call took. The ping sent last waits behind the call's answer on the one output
// stream, and is shown apart. The gateway in this process answers the graph request with the
// whole graph at once.
//
// Prints one `name: value unit` line per figure; every wait is bounded.
//
// QUILLBOX_BENCH_PROGRAM names another program to start in place of the built one.

#include "program_under_test.h"
#include "support/stdio_fault_client.h"
#include "support/fake_gateway.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t graph_nodes = 1'000'000;
constexpr auto ping_pause = 2ms;
constexpr auto answer_wait = 120s;

constexpr std::string_view handshake_lines =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
    R"("capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
    "\n"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";
constexpr std::string_view graph_call =
    R"({"jsonrpc":"2.0","id":"graph","method":"tools/call","params":{"name":"quillbox_graph",)"
    R"("arguments":{"entity":"root"}}})"
    "\n";

std::string million_node_graph() {
  std::string body = R"({"nodes":[)";
  for (std::size_t i = 0; i < graph_nodes; ++i) {
    if (i > 0) body += ',';
    body += fmt::format(R"({{"id":"n{}","name":"node {}","kind":"Concept"}})", i, i);
  }
  body += R"(],"edges":[]})";
  return body;
}

void print(std::string_view name, double value, std::string_view unit) {
  std::printf("%s", fmt::format("ping_during_render_{}: {:.2f} {}\n", name, value, unit).c_str());
}

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

std::string read_line(quillbox::test::StdioClient& server) {
  auto line = server.read_line(std::chrono::duration_cast<std::chrono::milliseconds>(answer_wait));
  if (!line) throw std::runtime_error("no answer in time");
  return std::move(*line);
}

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct PingFigures {
  // Of the pings answered before the call, in milliseconds.
  std::vector<double> round_trips;
  // Of the ping whose answer came after the call's: standard output is one stream, so this
  // one waited for the call's answer to be written and read.
  double behind_answer = 0;
};

// Pings one after another until the graph's answer arrives.
PingFigures pings_until_answer(quillbox::test::StdioClient& server) {
  PingFigures figures;
  for (long id = 1;; ++id) {
    const auto sent = Clock::now();
    server.write(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"ping"}})"
                             "\n",
                             id));
    const auto line = read_line(server);
    if (line.starts_with(R"({"jsonrpc":"2.0","id":"graph")")) {
      read_line(server);
      figures.behind_answer = milliseconds_since(sent);
      return figures;
    }
    figures.round_trips.push_back(milliseconds_since(sent));
    std::this_thread::sleep_for(ping_pause);
  }
}

void run(const char* program) {
  quillbox::test::FakeGateway gateway;
  gateway.set_default(quillbox::test::Answer(200, million_node_graph()));
  quillbox::test::StdioClient server(
      program, {"QUILLBOX_GATEWAY_URL=" + gateway.url(), "QUILLBOX_API_KEY=bench", "NO_COLOR=1"});
  server.write(handshake_lines);
  read_line(server);
  const auto started = Clock::now();
  server.write(graph_call);
  const auto figures = pings_until_answer(server);
  print("call", milliseconds_since(started), "ms");
  print("pings", static_cast<double>(figures.round_trips.size()), "pings");
  print("ping_p50", percentile(figures.round_trips, 0.5), "ms");
  print("ping_p99", percentile(figures.round_trips, 0.99), "ms");
  print("ping_max", percentile(figures.round_trips, 1.0), "ms");
  print("ping_behind_answer", figures.behind_answer, "ms");
}

}  // namespace

int main() { return quillbox::bench::run_driver("ping_during_render", run); }
