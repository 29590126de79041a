// Tool calls over standard input/output, measured beside the floors that bound them, and the
// cost of starting the program.
//
// One session of the built program stays open and is sent tools/call of quillbox_recall one
// after another, against a gateway that answers every request at once with a fixed body.
// Interleaved with it, in rounds, so that the machine's load weighs on all three alike: the same
// POST sent straight to that gateway on a keep-alive plain socket, and the same line echoed by
// `cat`, which costs the two pipe hops and nothing else. The server's own share is its median less
// both floors' medians. Then calls per second with 32 and 64 requests in flight (with 32, also
// how often per call the server read, wrote and had a thread go to sleep), the time from
// process start to the initialize answer beside the same for `cat`, resident memory, and resident
// memory under a client that writes tools/list calls and reads none of the answers until the server
// stops reading.
//
// The gateway is the bench gateway: a private nginx when one is found, whose processor time per
// request is then set beside the server's per call, else one in this process. First of all,
// the gateway floor: the gateway driven straight by this process over kept-alive connections.
//
// Prints one `name: value unit` line per figure; every wait is bounded.
//
// QUILLBOX_BENCH_PROGRAM names another program to start in place of the built one, such as a
// script that runs it under a profiler; QUILLBOX_BENCH_NGINX names the nginx to use (empty:
// none).

#include "bench_gateway.h"
#include "gateway_floor.h"
#include "http_load_gateway.h"
#include "plain_http_exchange.h"
#include "process_cpu.h"
#include "program_under_test.h"
#include "support/stdio_fault_client.h"
#include "render/render_recall.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The driver's view of a program it started: any failure ends the run with its reason.
class Child {
 public:
  Child(const char* program, std::vector<std::string> environment)
      : client_(program, std::move(environment)) {}

  pid_t pid() const { return client_.pid(); }
  bool has_line() const { return client_.has_line(); }
  void wait() { client_.wait(); }

  void write(std::string_view bytes) {
    if (!client_.write(bytes)) throw std::runtime_error("the program's input is closed");
  }
  std::string read_line() {
    auto line = client_.read_line();
    if (!line) throw std::runtime_error("no answer within 10 s");
    return std::move(*line);
  }

 private:
  quillbox::test::StdioClient client_;
};

const std::string& recall_answer = quillbox::bench::gateway_recall_body;
// What the server sends for the call below: keys in ascending order.
constexpr std::string_view recall_body =
    R"({"query":"how do we deploy","token_budget":2048,"top_k":5})";
constexpr std::string_view api_key = "bench-key";
constexpr std::string_view initialize_line =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
    R"("capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
    "\n";
constexpr std::string_view initialized_line =
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";

std::string call_line(long id) {
  return fmt::format(
      R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"quillbox_recall",)"
      R"("arguments":{{"query":"how do we deploy","top_k":5,"token_budget":2048}}}}}})"
      "\n",
      id);
}

std::vector<std::string> server_environment(const std::string& gateway_url) {
  return {"QUILLBOX_GATEWAY_URL=" + gateway_url, "QUILLBOX_API_KEY=" + std::string(api_key),
          "NO_COLOR=1"};
}

void expect_answer(const std::string& line, long id) {
  const auto head = fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":)", id);
  if (!line.starts_with(head) || line.find(R"("isError":false)") == std::string::npos) {
    throw std::runtime_error("unexpected answer: " + line);
  }
}

// The whole answer frame that the server must write for call `id`.
std::string expected_frame(long id) {
  nlohmann::ordered_json frame = {{"jsonrpc", "2.0"}, {"id", id}};
  frame["result"] = {
      {"content",
       {{{"type", "text"}, {"text", quillbox::render::render_recall(200, recall_answer)}}}},
      {"isError", false}};
  return frame.dump();
}

// The server past its handshake; the ping's answer shows the notification was taken.
std::unique_ptr<Child> started_server(const char* program, const std::string& gateway_url) {
  auto server = std::make_unique<Child>(program, server_environment(gateway_url));
  server->write(initialize_line);
  server->read_line();
  server->write(std::string(initialized_line) + R"({"jsonrpc":"2.0","id":"p","method":"ping"})"
                                                "\n");
  if (server->read_line() != R"({"jsonrpc":"2.0","id":"p","result":{}})") {
    throw std::runtime_error("the server did not answer ping");
  }
  return server;
}

// The recall POST as the server writes it, sent straight to the gateway.
class GatewayPost {
 public:
  explicit GatewayPost(std::uint16_t port)
      : plain_(port, quillbox::bench::gateway_recall_request(port, api_key, recall_body)) {}

  void send() {
    if (plain_.send() != recall_answer) throw std::runtime_error("the gateway's answer is wrong");
  }

 private:
  PlainHttpExchange plain_;
};

double microseconds(Clock::duration elapsed) {
  return std::chrono::duration<double, std::micro>(elapsed).count();
}

struct Spread {
  double median;
  double p99;
};

Spread spread(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const auto at = [&](std::size_t percent) {
    return samples[std::min(samples.size() - 1, samples.size() * percent / 100)];
  };
  return {at(50), at(99)};
}

void print(std::string_view name, double value, std::string_view unit) {
  const int decimals = unit.starts_with("calls") || unit.starts_with("requests") ? 0
                       : unit == "ratio"                                         ? 2
                                                                                 : 1;
  fmt::print("{}: {:.{}f} {}\n", name, value, decimals, unit);
  std::fflush(stdout);
}

template <typename Exchange>
void time_into(std::vector<double>& samples, int count, Exchange exchange) {
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    exchange();
    samples.push_back(microseconds(Clock::now() - start));
  }
}

void sequential_figures(Child& server, std::uint16_t gateway_port, long& next_id) {
  constexpr int rounds = 20;
  constexpr int per_round = 500;
  GatewayPost post(gateway_port);
  Child echo("/bin/cat", {});
  const auto line = call_line(1);
  std::vector<double> served, direct, piped;
  const auto call = [&] {
    const long id = next_id++;
    server.write(call_line(id));
    expect_answer(server.read_line(), id);
  };
  const auto echo_once = [&] {
    echo.write(line);
    if (echo.read_line() + '\n' != line) throw std::runtime_error("cat changed the line");
  };
  std::vector<double> warm_up;
  time_into(warm_up, per_round, call);
  time_into(warm_up, per_round, [&] { post.send(); });
  time_into(warm_up, per_round, echo_once);
  const auto deadline = Clock::now() + 120s;
  for (int round = 0; round < rounds && Clock::now() < deadline; ++round) {
    time_into(served, per_round, call);
    time_into(direct, per_round, [&] { post.send(); });
    time_into(piped, per_round, echo_once);
  }
  const auto [server_median, server_p99] = spread(served);
  const auto [direct_median, direct_p99] = spread(direct);
  const auto [echo_median, echo_p99] = spread(piped);
  print("stdio_recall_median", server_median, "us");
  print("stdio_recall_p99", server_p99, "us");
  print("gateway_post_median", direct_median, "us");
  print("gateway_post_p99", direct_p99, "us");
  print("pipe_echo_median", echo_median, "us");
  print("pipe_echo_p99", echo_p99, "us");
  print("stdio_server_share_median", server_median - direct_median - echo_median, "us");
  print("stdio_recall_median_over_floors", server_median / (direct_median + echo_median), "ratio");
}

// Keeps `depth` calls in flight until `total` have been answered or the time is up. Answers
// already buffered are taken together and their replacements written in one go, so that the
// client costs the server as little as it can.
double calls_per_second(Child& server, long& next_id, int depth, int total) {
  const auto start = Clock::now();
  const auto deadline = start + 10s;
  int sent = 0;
  int answered = 0;
  std::string batch;
  const auto add_call = [&] {
    batch += call_line(next_id++);
    ++sent;
  };
  while (sent < depth)
    add_call();
  while (answered < sent) {
    server.write(batch);
    batch.clear();
    do {
      const auto line = server.read_line();
      if (line.find(R"("isError":false)") == std::string::npos) throw std::runtime_error(line);
      ++answered;
      if (sent < total && Clock::now() < deadline) add_call();
    } while (server.has_line());
  }
  return answered / std::chrono::duration<double>(Clock::now() - start).count();
}

// Milliseconds from starting `path` to its first line of output, the median of 20 starts.
double startup_ms(const char* path, const std::vector<std::string>& environment) {
  std::vector<double> samples;
  for (int run = 0; run < 20; ++run) {
    const auto start = Clock::now();
    Child child(path, environment);
    child.write(initialize_line);
    child.read_line();
    samples.push_back(microseconds(Clock::now() - start) / 1000);
    child.write(initialized_line);
    child.wait();
  }
  return spread(samples).median;
}

double resident_mib(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024;
  }
  throw std::runtime_error("no VmRSS");
}

// How often the server has read and written so far (its gateway sockets are received from and
// sent to, which /proc/<pid>/io does not count, so these are its standard handles), and how
// often its threads went to sleep.
struct HandleCounts {
  double reads = 0;
  double writes = 0;
  double sleeps = 0;
};

HandleCounts handle_counts(pid_t pid) {
  HandleCounts counts;
  std::ifstream io(fmt::format("/proc/{}/io", pid));
  for (std::string line; std::getline(io, line);) {
    if (line.starts_with("syscr:")) counts.reads = std::stod(line.substr(6));
    if (line.starts_with("syscw:")) counts.writes = std::stod(line.substr(6));
  }
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator(fmt::format("/proc/{}/task", pid), error)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      constexpr std::string_view field = "voluntary_ctxt_switches:";
      if (line.starts_with(field)) counts.sleeps += std::stod(line.substr(field.size()));
    }
  }
  return counts;
}

// What one pipelined load cost the server and the gateway.
struct Pipelined {
  double calls_per_second = 0;
  double server_cpu_each_us = 0;
  std::optional<double> gateway_cpu_each_us;  // none for the gateway in this process
  HandleCounts server_each;                   // per call
};

Pipelined pipelined_load(Child& server, const quillbox::bench::BenchGateway& gateway, long& next_id,
                         int depth) {
  const long first_id = next_id;
  const double server_before = quillbox::bench::process_cpu_seconds(server.pid());
  const auto gateway_before = gateway.cpu_seconds();
  const auto counts_before = handle_counts(server.pid());
  Pipelined load{.calls_per_second = calls_per_second(server, next_id, depth, 200'000)};
  const auto calls = static_cast<double>(next_id - first_id);
  load.server_cpu_each_us =
      (quillbox::bench::process_cpu_seconds(server.pid()) - server_before) * 1e6 / calls;
  const auto counts_after = handle_counts(server.pid());
  load.server_each = {(counts_after.reads - counts_before.reads) / calls,
                      (counts_after.writes - counts_before.writes) / calls,
                      (counts_after.sleeps - counts_before.sleeps) / calls};
  if (const auto gateway_after = gateway.cpu_seconds()) {
    load.gateway_cpu_each_us = (*gateway_after - *gateway_before) * 1e6 / calls;
  }
  return load;
}

// The 32-in-flight load against the gateway's own cost and its floor.
void gateway_figures(const Pipelined& load, const quillbox::bench::GatewayFloor& floor) {
  print("stdio_pipelined_32_server_cpu_per_call", load.server_cpu_each_us, "us");
  print("stdio_pipelined_32_server_reads_per_call", load.server_each.reads, "ratio");
  print("stdio_pipelined_32_server_writes_per_call", load.server_each.writes, "ratio");
  print("stdio_pipelined_32_server_sleeps_per_call", load.server_each.sleeps, "ratio");
  print("stdio_pipelined_32_in_flight_over_gateway_floor",
        load.calls_per_second / floor.requests_per_second, "ratio");
  if (!load.gateway_cpu_each_us) return;
  print("stdio_pipelined_32_gateway_cpu_per_call", *load.gateway_cpu_each_us, "us");
  print("stdio_pipelined_32_server_cpu_over_gateway_cpu",
        load.server_cpu_each_us / *load.gateway_cpu_each_us, "ratio");
}

// Calls per second with `depth` in flight, after a warm-up that opens the gateway
// connections, and the processor time per call of the server and the gateway.
void pipelined_figures(Child& server, const quillbox::bench::BenchGateway& gateway,
                       const quillbox::bench::GatewayFloor& floor, long& next_id) {
  for (const int depth : {32, 64}) {
    calls_per_second(server, next_id, depth, 5'000);
    const auto load = pipelined_load(server, gateway, next_id, depth);
    print(fmt::format("stdio_pipelined_{}_in_flight", depth), load.calls_per_second, "calls/s");
    if (depth == 32) gateway_figures(load, floor);
    if (depth == 64) print("stdio_server_cpu_per_call", load.server_cpu_each_us, "us");
  }
}

// A client writes tools/list calls and reads nothing until the server stops taking them (the
// writer stands still for a second) or 20,000 are sent; then every answer is read.
void unread_client_figures(const char* program, const std::string& gateway_url) {
  constexpr int calls = 20'000;
  const auto server = started_server(program, gateway_url);
  std::atomic<int> written = 0;
  std::thread writer([&] {
    for (int id = 1; id <= calls; ++id, ++written) {
      server->write(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/list"}})"
                                "\n",
                                id));
    }
  });
  int seen = -1;
  for (const auto until = Clock::now() + 30s; seen != written && Clock::now() < until;) {
    seen = written;
    std::this_thread::sleep_for(1s);
  }
  print("unread_client_calls_taken", written, "calls");
  print("rss_unread_client", resident_mib(server->pid()), "MiB");
  for (int answered = 0; answered < calls; ++answered)
    server->read_line();
  writer.join();
}

// The gateway floor, measured before the program runs.
quillbox::bench::GatewayFloor gateway_floor(const quillbox::bench::BenchGateway& gateway) {
  auto floor = quillbox::bench::measure_gateway_floor(gateway);
  if (!floor) throw std::runtime_error(floor.error());
  print("stdio_gateway_floor_per_second", floor->requests_per_second, "requests/s");
  if (floor->cpu_each_us) print("stdio_gateway_floor_cpu_each", *floor->cpu_each_us, "us");
  return *floor;
}

void run(const char* program) {
  auto started_gateway = quillbox::bench::BenchGateway::start("stdio_latency");
  if (!started_gateway) throw std::runtime_error(started_gateway.error());
  const auto& gateway = **started_gateway;
  const auto floor = gateway_floor(gateway);
  {
    auto server = started_server(program, gateway.url());
    long next_id = 1;
    server->write(call_line(next_id));
    if (server->read_line() != expected_frame(next_id++)) throw std::runtime_error("wrong answer");
    sequential_figures(*server, gateway.port(), next_id);
    pipelined_figures(*server, gateway, floor, next_id);
    print("rss_after_calls", resident_mib(server->pid()), "MiB");
  }
  const double started = startup_ms(program, server_environment(gateway.url()));
  const double trivial = startup_ms("/bin/cat", {});
  print("startup_to_initialize_median", started, "ms");
  print("startup_trivial_median", trivial, "ms");
  print("startup_beyond_trivial", started - trivial, "ms");
  const auto fresh = started_server(program, gateway.url());
  print("rss_after_handshake", resident_mib(fresh->pid()), "MiB");
  unread_client_figures(program, gateway.url());
}

}  // namespace

int main() { return quillbox::bench::run_driver("stdio_latency", run); }
