// Load driver for the streamable HTTP transport. It starts the built program on a free
// loopback port against the bench gateway (a private nginx when one is found, else one in this
// process that answers at once), opens the sessions, runs tool calls on all of them at once
// for a bounded time, then pings the same way (the transport's own share of a call), and
// prints one line per figure as "name: value unit". Every session must open and every call
// must bring its expected answer; otherwise the driver says what failed and exits with
// status 1.
//
//   bench_http_load [SECONDS [SESSIONS[:one]...]]   default: 5 seconds, 100 100:one 1000
//
// A count alone opens each session on a connection of its own; "N:one" opens all N over one
// kept-alive connection, as a reverse proxy with a kept-alive upstream would, before each
// session's calls go on a connection of its own as before. A program that places a session on
// the worker of the connection that brought its initialize piles all of those onto one; the
// ratio of the two runs shows whether sessions spread over the workers. First of all, the
// gateway floor: the gateway driven straight by this process. Every run reports its gateway
// connections after the calls (http_1000_gateway_connections_after_calls), beside all its
// descriptors above idle. Those follow every session's call in flight at once; so before the
// load, each session makes one call, at most `opening_at_once` at a time, and the run reports
// the gateway connections that leaves and the descriptors above idle besides the sessions' own
// connections (..._after_one_call_each): what a program that pools its gateway connections
// across sessions keeps for many of them.
//
// QUILLBOX_BENCH_PROGRAM names another program to start in place of the built one, such as a
// script that runs it under a profiler; QUILLBOX_BENCH_NGINX names the nginx to use (empty:
// none).

#include "bench_gateway.h"
#include "errors/result.h"
#include "gateway_floor.h"
#include "http_load_calls.h"
#include "http_load_plan.h"
#include "http_load_program.h"
#include "http_load_session.h"
#include "process_connections.h"
#include "program_under_test.h"
#include "support/fake_gateway.h"
#include "support/http_test_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using quillbox::fail;
using quillbox::Result;
using quillbox::bench::BenchGateway;
using quillbox::bench::CallKind;
using quillbox::bench::GatewayFloor;
using quillbox::bench::Opening;
using quillbox::bench::Options;
using quillbox::bench::RunPlan;
using quillbox::bench::ServerProcess;
using quillbox::bench::SessionClient;
namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned client_threads = 3;
constexpr std::size_t opening_at_once = 64;
// Past the load's own time, how long any phase may take before the run counts as hung.
constexpr auto phase_grace = 60s;
// After one call on each session, time for the program to close the connections it does not
// keep, and for the one that opened the sessions over one connection to be gone, before counting.
constexpr auto settle_before_counting = 200ms;

// What the comparison across runs needs of one.
struct Rates {
  double calls_per_second = 0;
  double pings_per_second = 0;
};

// What one run measured of memory.
struct Memory {
  double idle = 0;  // KiB
  double sessions_open = 0;
  double after_calls = 0;
};

// What one load phase measured.
struct Load {
  std::vector<std::uint32_t> latencies_us;  // sorted
  Clock::duration took{};
  double cpu_seconds = 0;  // the program's
  std::optional<double> gateway_cpu_seconds;
};

struct Figure {
  std::string name;
  double value;
  std::string_view unit;
};

// ---- clients: one connection per session, its calls one after another

// Opens every session, `opening_at_once` of them at a time.
asio::awaitable<void> open_sessions(std::vector<std::unique_ptr<SessionClient>>& clients,
                                    std::atomic<std::size_t>& next, tcp::endpoint server) {
  for (auto i = next++; i < clients.size(); i = next++) {
    auto opened = co_await quillbox::bench::open_session(*clients[i], server);
    if (!opened) clients[i]->failure = std::move(opened).error();
  }
}

bool all_done(std::vector<std::future<void>>& tasks, Clock::time_point limit) {
  for (auto& task : tasks) {
    if (task.wait_until(limit) != std::future_status::ready) return false;
    task.get();
  }
  return true;
}

// ---- figures

// Ratios with two decimals; short times and sizes with one.
void print_figure(const std::string& name, double value, std::string_view unit) {
  int decimals = 0;
  if (unit == "ratio") {
    decimals = 2;
  } else if (unit.ends_with("iB") || (unit == "us" && value < 100)) {
    decimals = 1;
  }
  fmt::print("{}: {:.{}f} {}\n", name, value, decimals, unit);
}

std::string run_prefix(const RunPlan& plan) {
  return fmt::format("http_{}_{}", plan.sessions,
                     plan.opening == Opening::one_connection ? "one_connection_" : "");
}

// ---- one run: a fresh program, `sessions` clients, figures

class Run {
 public:
  Run(RunPlan plan, const std::string& binary, const BenchGateway& gateway,
      const GatewayFloor& floor)
      : plan_(plan), gateway_(gateway), floor_(floor),
        server_(binary, quillbox::test::closed_port(), gateway.url()), guard_(io_.get_executor()) {
    for (std::size_t i = 0; i < plan.sessions; ++i) {
      clients_.push_back(std::make_unique<SessionClient>(io_.get_executor()));
    }
    for (unsigned i = 0; i < client_threads; ++i)
      threads_.emplace_back([this] { io_.run(); });
  }
  ~Run() {
    guard_.reset();
    io_.stop();
    for (auto& thread : threads_)
      thread.join();
  }

  // Prints the figures; gives why the run failed instead.
  Result<Rates> measure(std::chrono::milliseconds duration);

 private:
  Result<void> open_all();
  Result<void> open_each_on_its_own();
  Result<void> open_over_one_connection();
  Result<void> one_call_each(double idle_descriptors);
  Result<Load> load(const CallKind& kind, std::chrono::milliseconds duration);
  std::vector<Figure> gateway_figures(const Load& calls) const;
  template <class Task> bool run_on_every_session(Task task, Clock::time_point limit);
  template <class Worker> bool run_in_turn(Worker worker, Clock::time_point limit);
  Result<void> every_session_succeeded() const;
  void print(const std::vector<Figure>& figures) const;

  RunPlan plan_;
  const BenchGateway& gateway_;
  const GatewayFloor& floor_;
  ServerProcess server_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::unique_ptr<SessionClient>> clients_;
  std::vector<std::thread> threads_;
  // The next session for the tasks of `run_in_turn`; a member, since tasks that hung still
  // read it until the destructor has stopped them.
  std::atomic<std::size_t> next_session_{0};
};

template <class Task> bool Run::run_on_every_session(Task task, Clock::time_point limit) {
  std::vector<std::future<void>> tasks;
  for (auto& client : clients_)
    tasks.push_back(asio::co_spawn(io_, task(*client), asio::use_future));
  return all_done(tasks, limit);
}

// `worker(next_session_)` on `opening_at_once` tasks at most, which take the sessions in turn.
template <class Worker> bool Run::run_in_turn(Worker worker, Clock::time_point limit) {
  next_session_ = 0;
  std::vector<std::future<void>> tasks;
  for (std::size_t i = 0; i < std::min(opening_at_once, clients_.size()); ++i)
    tasks.push_back(asio::co_spawn(io_, worker(next_session_), asio::use_future));
  return all_done(tasks, limit);
}

// Fails with the count of failed sessions and the first one's failure.
Result<void> Run::every_session_succeeded() const {
  std::size_t failed = 0;
  std::optional<std::string> first;
  for (const auto& client : clients_) {
    if (!client->failure) continue;
    if (!first) first = *client->failure;
    ++failed;
  }
  if (!first) return Result<void>();
  return fail(
      fmt::format("{} of {} sessions failed; the first: {}", failed, clients_.size(), *first));
}

Result<void> Run::open_each_on_its_own() {
  auto opener = [this](std::atomic<std::size_t>& next) {
    return open_sessions(clients_, next, server_.endpoint());
  };
  if (!run_in_turn(opener, Clock::now() + phase_grace)) return fail("opening the sessions hung");
  return every_session_succeeded();
}

Result<void> Run::open_over_one_connection() {
  auto opening =
      asio::co_spawn(io_, quillbox::bench::open_over_one_connection(clients_, server_.endpoint()),
                     asio::use_future);
  if (opening.wait_for(phase_grace) != std::future_status::ready) {
    return fail("opening the sessions hung");
  }
  return opening.get();
}

Result<void> Run::open_all() {
  const auto start = Clock::now();
  auto opened = plan_.opening == Opening::one_connection ? open_over_one_connection()
                                                         : open_each_on_its_own();
  if (!opened) return opened;
  const auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
  print({{"sessions_opened_per_second", clients_.size() / seconds, "sessions/s"}});
  return Result<void>();
}

// The client connections stay open: the figure leaves out only what they cost.
Result<void> Run::one_call_each(double idle_descriptors) {
  auto caller = [this](std::atomic<std::size_t>& next) {
    return quillbox::bench::one_call_each(clients_, next, quillbox::bench::tool_call);
  };
  if (!run_in_turn(caller, Clock::now() + phase_grace)) return fail("one call on each hung");
  if (auto succeeded = every_session_succeeded(); !succeeded) return fail(succeeded.error());
  std::this_thread::sleep_for(settle_before_counting);
  const auto gateway_connections =
      quillbox::bench::connections_to_port(server_.pid(), gateway_.port());
  const auto besides_clients =
      server_.open_descriptors() - idle_descriptors - static_cast<double>(clients_.size());
  print({{"gateway_connections_after_one_call_each", static_cast<double>(gateway_connections),
          "connections"},
         {"descriptors_above_idle_besides_clients_after_one_call_each", besides_clients,
          "descriptors"}});
  return Result<void>();
}

// One call on every session first, outside the measure, then calls on all of them at once.
Result<Load> Run::load(const CallKind& kind, std::chrono::milliseconds duration) {
  auto warm = [&kind](SessionClient& client) {
    return quillbox::bench::run_calls(client, kind, Clock::now(), false);
  };
  if (!run_on_every_session(warm, Clock::now() + phase_grace)) return fail("the warm-up hung");
  if (auto succeeded = every_session_succeeded(); !succeeded) return fail(succeeded.error());
  Load load;
  const auto start = Clock::now();
  const double cpu_before = server_.cpu_seconds();
  const auto gateway_cpu_before = gateway_.cpu_seconds();
  const auto deadline = start + duration;
  auto calls = [&kind, deadline](SessionClient& client) {
    return quillbox::bench::run_calls(client, kind, deadline, true);
  };
  if (!run_on_every_session(calls, deadline + phase_grace)) return fail("the load hung");
  load.took = Clock::now() - start;
  load.cpu_seconds = server_.cpu_seconds() - cpu_before;
  if (const auto gateway_cpu_after = gateway_.cpu_seconds()) {
    load.gateway_cpu_seconds = *gateway_cpu_after - *gateway_cpu_before;
  }
  if (auto succeeded = every_session_succeeded(); !succeeded) return fail(succeeded.error());
  for (auto& client : clients_) {
    load.latencies_us.insert(load.latencies_us.end(), client->latencies_us.begin(),
                             client->latencies_us.end());
    client->latencies_us.clear();
  }
  std::sort(load.latencies_us.begin(), load.latencies_us.end());
  return load;
}

double per_second(const Load& load) {
  return static_cast<double>(load.latencies_us.size()) /
         std::chrono::duration<double>(load.took).count();
}

std::vector<Figure> load_figures(const CallKind& kind, const Load& load) {
  const auto& latencies = load.latencies_us;
  const auto percentile = [&latencies](double p) {
    const auto at = std::min(latencies.size() - 1, static_cast<std::size_t>(p * latencies.size()));
    return static_cast<double>(latencies[at]);
  };
  const auto count = static_cast<double>(latencies.size());
  const std::string name(kind.name);
  return {
      {name, count, "calls"},
      {name + "_per_second", per_second(load), "calls/s"},
      {name + "_server_cpu_each", load.cpu_seconds * 1e6 / count, "us"},
      {name + "_latency_p50", percentile(0.50), "us"},
      {name + "_latency_p90", percentile(0.90), "us"},
      {name + "_latency_p99", percentile(0.99), "us"},
  };
}

// Each call is one gateway request: the program's cost set beside the gateway's.
std::vector<Figure> Run::gateway_figures(const Load& calls) const {
  std::vector<Figure> figures = {{"calls_per_second_over_gateway_floor",
                                  per_second(calls) / floor_.requests_per_second, "ratio"}};
  if (calls.gateway_cpu_seconds) {
    const auto count = static_cast<double>(calls.latencies_us.size());
    figures.push_back({"calls_gateway_cpu_each", *calls.gateway_cpu_seconds * 1e6 / count, "us"});
    figures.push_back({"calls_server_cpu_over_gateway_cpu",
                       calls.cpu_seconds / *calls.gateway_cpu_seconds, "ratio"});
  }
  return figures;
}

Result<Rates> Run::measure(std::chrono::milliseconds duration) {
  if (!server_.wait_until_accepting()) return fail("the program did not start:\n" + server_.log());
  std::this_thread::sleep_for(200ms);
  Memory memory{.idle = server_.rss_kib()};
  const double idle_descriptors = server_.open_descriptors();
  if (auto opened = open_all(); !opened) return fail(opened.error());
  memory.sessions_open = server_.rss_kib();
  if (auto called = one_call_each(idle_descriptors); !called) return fail(called.error());
  Rates rates;
  for (const auto* kind : {&quillbox::bench::tool_call, &quillbox::bench::ping}) {
    auto loaded = load(*kind, duration);
    if (!loaded) return fail(std::move(loaded).error());
    print(load_figures(*kind, *loaded));
    if (kind == &quillbox::bench::ping) rates.pings_per_second = per_second(*loaded);
    if (kind != &quillbox::bench::tool_call) continue;
    rates.calls_per_second = per_second(*loaded);
    print(gateway_figures(*loaded));
    memory.after_calls = server_.rss_kib();
    const auto gateway_connections =
        quillbox::bench::connections_to_port(server_.pid(), gateway_.port());
    print({{"descriptors_above_idle_after_calls", server_.open_descriptors() - idle_descriptors,
            "descriptors"},
           {"gateway_connections_after_calls", static_cast<double>(gateway_connections),
            "connections"}});
  }
  if (!server_.running()) return fail("the program ended under load:\n" + server_.log());
  const auto n = static_cast<double>(clients_.size());
  print({{"rss_idle", memory.idle / 1024, "MiB"},
         {"rss_sessions_open", memory.sessions_open / 1024, "MiB"},
         {"rss_after_calls", memory.after_calls / 1024, "MiB"},
         {"rss_per_session_open", (memory.sessions_open - memory.idle) / n, "KiB"},
         {"rss_per_session_after_calls", (memory.after_calls - memory.idle) / n, "KiB"},
         {"failed_sessions", 0, "sessions"}});
  return rates;
}

void Run::print(const std::vector<Figure>& figures) const {
  for (const auto& figure : figures)
    print_figure(run_prefix(plan_) + figure.name, figure.value, figure.unit);
}

// ---- the whole driver

// Two sockets per session in the program and in this process, and more while they turn over.
void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

Result<GatewayFloor> gateway_floor(const BenchGateway& gateway) {
  auto floor = quillbox::bench::measure_gateway_floor(gateway);
  if (!floor) return floor;
  print_figure("http_gateway_floor_per_second", floor->requests_per_second, "requests/s");
  if (floor->cpu_each_us) print_figure("http_gateway_floor_cpu_each", *floor->cpu_each_us, "us");
  return floor;
}

// The same count of sessions opened both ways, set side by side.
void print_opening_ratios(const std::map<std::size_t, Rates>& own,
                          const std::map<std::size_t, Rates>& one) {
  for (const auto& [sessions, over_one] : one) {
    const auto found = own.find(sessions);
    if (found == own.end()) continue;
    const auto& on_own = found->second;
    print_figure(fmt::format("http_{}_calls_per_second_one_connection_over_own", sessions),
                 over_one.calls_per_second / on_own.calls_per_second, "ratio");
    print_figure(fmt::format("http_{}_pings_per_second_one_connection_over_own", sessions),
                 over_one.pings_per_second / on_own.pings_per_second, "ratio");
  }
}

Result<void> run_all(const Options& options) {
  auto gateway = BenchGateway::start("http_load");
  if (!gateway) return fail(std::move(gateway).error());
  const auto floor = gateway_floor(**gateway);
  if (!floor) return fail(floor.error());
  std::map<std::size_t, Rates> own;
  std::map<std::size_t, Rates> one;
  for (const auto& plan : options.runs) {
    Run run(plan, std::string(quillbox::bench::program_under_test()), **gateway, *floor);
    auto rates = run.measure(options.duration);
    if (!rates) {
      return fail(fmt::format("{} sessions: {}", plan.sessions, std::move(rates).error()));
    }
    (plan.opening == Opening::one_connection ? one : own)[plan.sessions] = *rates;
  }
  print_opening_ratios(own, one);
  return Result<void>();
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = quillbox::bench::parse_options(argc, argv);
  if (!options) {
    std::fputs("usage: bench_http_load [SECONDS [SESSIONS[:one]...]]\n", stderr);
    return 2;
  }
  raise_descriptor_limit();
  if (const auto ran = run_all(*options); !ran) {
    std::fprintf(stderr, "http load failed: %s\n", ran.error().c_str());
    return 1;
  }
  return 0;
}
