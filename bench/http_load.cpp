// Load driver for the streamable HTTP transport. It starts the built program on a free
// loopback port against a gateway in this process that answers at once, opens the sessions,
// runs tool calls on all of them at once for a bounded time, then pings the same way (the
// transport's own share of a call), and prints one line per figure as "name: value unit".
// Every session must open and every call must bring its expected answer; otherwise the
// driver says what failed and exits with status 1.
//
//   bench_http_load [SECONDS [SESSIONS...]]       default: 5 seconds, 100 then 1000 sessions
//
// QUILLBOX_BENCH_PROGRAM names another program to start in place of the built one, such as a
// script that runs it under a profiler.

#include "errors/result.h"
#include "http_load_gateway.h"
#include "http_load_program.h"
#include "program_under_test.h"
#include "support/fake_gateway.h"
#include "support/http_test_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using quillbox::fail;
using quillbox::Result;
using quillbox::bench::InstantGateway;
using quillbox::bench::ServerProcess;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto as_result = asio::as_tuple(asio::use_awaitable);
constexpr unsigned client_threads = 3;
constexpr unsigned gateway_threads = 2;
constexpr std::size_t opening_at_once = 64;
// Past the load's own time, how long any phase may take before the run counts as hung.
constexpr auto phase_grace = 60s;
// However fast the program answers, a load phase sends no more than this on one session.
constexpr std::size_t calls_per_session_at_most = 200'000;

struct Options {
  std::chrono::milliseconds duration{5000};
  std::vector<std::size_t> sessions{100, 1000};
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
};

struct Figure {
  std::string name;
  double value;
  std::string_view unit;
};

// ---- clients: one connection per session, its calls one after another

struct Reply {
  unsigned status = 0;
  std::string session_id;
  std::string body;
  std::string error;
};

struct SessionClient {
  explicit SessionClient(const asio::any_io_executor& executor) : stream(executor) {}
  beast::tcp_stream stream;
  beast::flat_buffer buffer;
  std::string id;
  std::uint64_t next_id = 1;
  std::vector<std::uint32_t> latencies_us;
  std::optional<std::string> failure;
};

std::string describe(std::string_view step, const Reply& reply) {
  if (!reply.error.empty()) return fmt::format("{}: {}", step, reply.error);
  return fmt::format("{}: status {}, body {}", step, reply.status, reply.body);
}

// What the sessions send under load, and the one answer event that each must bring.
struct CallKind {
  std::string_view name;
  std::string (*request)(std::uint64_t id);
  std::string (*answer)(std::uint64_t id);
};

// A tool call whose gateway request the instant gateway answers.
const CallKind tool_call = {
    "calls",
    [](std::uint64_t id) {
      return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":)"
                         R"({{"name":"quillbox_recall","arguments":{{"query":"load"}}}}}})",
                         id);
    },
    [](std::uint64_t id) {
      return fmt::format(R"(data: {{"jsonrpc":"2.0","id":{},"result":{{"content":[{{"type":"text",)"
                         R"("text":"B\n\n---\n_Recall returned 1 hits._"}}],"isError":false}}}})"
                         "\n\n",
                         id);
    }};

// The transport's own share: a request that the session answers without the gateway.
const CallKind ping = {
    "pings", [](std::uint64_t id) { return quillbox::test::ping_request(static_cast<int>(id)); },
    [](std::uint64_t id) { return quillbox::test::ping_event(static_cast<int>(id)); }};

asio::awaitable<Reply> post(SessionClient& client, std::string body) {
  http::request<http::string_body> request{http::verb::post, "/mcp", 11};
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::accept, "application/json, text/event-stream");
  request.set(http::field::content_type, "application/json");
  if (!client.id.empty()) request.set("Mcp-Session-Id", client.id);
  request.body() = std::move(body);
  request.prepare_payload();
  Reply reply;
  auto [write_error, written] = co_await http::async_write(client.stream, request, as_result);
  if (write_error) {
    reply.error = write_error.message();
    co_return reply;
  }
  http::response<http::string_body> response;
  auto [read_error, read] =
      co_await http::async_read(client.stream, client.buffer, response, as_result);
  if (read_error) {
    reply.error = read_error.message();
    co_return reply;
  }
  reply.status = response.result_int();
  reply.session_id = std::string(response["Mcp-Session-Id"]);
  reply.body = std::move(response.body());
  co_return reply;
}

asio::awaitable<Result<void>> open_session(SessionClient& client, tcp::endpoint server) {
  auto [error] = co_await client.stream.async_connect(server, as_result);
  if (error) co_return fail("connect: " + error.message());
  const auto started = co_await post(client, quillbox::test::initialize_request(0));
  if (started.status != 200 || started.session_id.size() != 36) {
    co_return fail(describe("initialize", started));
  }
  client.id = started.session_id;
  const auto initialized = co_await post(client, quillbox::test::initialized_notification);
  if (initialized.status != 202) {
    co_return fail(describe("notifications/initialized", initialized));
  }
  co_return Result<void>();
}

// Opens every session, `opening_at_once` of them at a time.
asio::awaitable<void> open_sessions(std::vector<std::unique_ptr<SessionClient>>& clients,
                                    std::atomic<std::size_t>& next, tcp::endpoint server) {
  for (auto i = next++; i < clients.size(); i = next++) {
    auto opened = co_await open_session(*clients[i], server);
    if (!opened) clients[i]->failure = std::move(opened).error();
  }
}

// Calls until `deadline`; a warm-up (`measured` false) makes one call.
asio::awaitable<void> run_calls(SessionClient& client, const CallKind& kind,
                                Clock::time_point deadline, bool measured) {
  do {
    const auto id = client.next_id++;
    const auto sent = Clock::now();
    const auto reply = co_await post(client, kind.request(id));
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent);
    if (reply.status != 200 || reply.body != kind.answer(id)) {
      client.failure = describe(kind.name, reply);
      co_return;
    }
    if (measured) client.latencies_us.push_back(static_cast<std::uint32_t>(took.count()));
  } while (measured && Clock::now() < deadline &&
           client.latencies_us.size() < calls_per_session_at_most);
}

bool all_done(std::vector<std::future<void>>& tasks, Clock::time_point limit) {
  for (auto& task : tasks) {
    if (task.wait_until(limit) != std::future_status::ready) return false;
    task.get();
  }
  return true;
}

// ---- one run: a fresh program, `sessions` clients, figures

class Run {
 public:
  Run(std::size_t sessions, const std::string& binary, const std::string& gateway_url)
      : server_(binary, quillbox::test::closed_port(), gateway_url), guard_(io_.get_executor()) {
    for (std::size_t i = 0; i < sessions; ++i) {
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
  Result<void> measure(std::chrono::milliseconds duration);

 private:
  Result<void> open_all();
  Result<Load> load(const CallKind& kind, std::chrono::milliseconds duration);
  template <class Task> bool run_on_every_session(Task task, Clock::time_point limit);
  Result<void> every_session_succeeded() const;
  void print(const std::vector<Figure>& figures) const;

  ServerProcess server_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::unique_ptr<SessionClient>> clients_;
  std::vector<std::thread> threads_;
};

template <class Task> bool Run::run_on_every_session(Task task, Clock::time_point limit) {
  std::vector<std::future<void>> tasks;
  for (auto& client : clients_)
    tasks.push_back(asio::co_spawn(io_, task(*client), asio::use_future));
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

Result<void> Run::open_all() {
  const auto start = Clock::now();
  std::atomic<std::size_t> next{0};
  std::vector<std::future<void>> openers;
  for (std::size_t i = 0; i < std::min(opening_at_once, clients_.size()); ++i) {
    openers.push_back(
        asio::co_spawn(io_, open_sessions(clients_, next, server_.endpoint()), asio::use_future));
  }
  if (!all_done(openers, start + phase_grace)) return fail("opening the sessions hung");
  if (auto succeeded = every_session_succeeded(); !succeeded) return succeeded;
  const auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
  print({{"sessions_opened_per_second", clients_.size() / seconds, "sessions/s"}});
  return Result<void>();
}

// One call on every session first, outside the measure, then calls on all of them at once.
Result<Load> Run::load(const CallKind& kind, std::chrono::milliseconds duration) {
  auto warm = [&kind](SessionClient& client) {
    return run_calls(client, kind, Clock::now(), false);
  };
  if (!run_on_every_session(warm, Clock::now() + phase_grace)) return fail("the warm-up hung");
  if (auto succeeded = every_session_succeeded(); !succeeded) return fail(succeeded.error());
  Load load;
  const auto start = Clock::now();
  const double cpu_before = server_.cpu_seconds();
  const auto deadline = start + duration;
  auto calls = [&kind, deadline](SessionClient& client) {
    return run_calls(client, kind, deadline, true);
  };
  if (!run_on_every_session(calls, deadline + phase_grace)) return fail("the load hung");
  load.took = Clock::now() - start;
  load.cpu_seconds = server_.cpu_seconds() - cpu_before;
  if (auto succeeded = every_session_succeeded(); !succeeded) return fail(succeeded.error());
  for (auto& client : clients_) {
    load.latencies_us.insert(load.latencies_us.end(), client->latencies_us.begin(),
                             client->latencies_us.end());
    client->latencies_us.clear();
  }
  std::sort(load.latencies_us.begin(), load.latencies_us.end());
  return load;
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
      {name + "_per_second", count / std::chrono::duration<double>(load.took).count(), "calls/s"},
      {name + "_server_cpu_each", load.cpu_seconds * 1e6 / count, "us"},
      {name + "_latency_p50", percentile(0.50), "us"},
      {name + "_latency_p90", percentile(0.90), "us"},
      {name + "_latency_p99", percentile(0.99), "us"},
  };
}

Result<void> Run::measure(std::chrono::milliseconds duration) {
  if (!server_.wait_until_accepting()) return fail("the program did not start:\n" + server_.log());
  std::this_thread::sleep_for(200ms);
  Memory memory{.idle = server_.rss_kib()};
  const double idle_descriptors = server_.open_descriptors();
  if (auto opened = open_all(); !opened) return opened;
  memory.sessions_open = server_.rss_kib();
  for (const auto* kind : {&tool_call, &ping}) {
    auto loaded = load(*kind, duration);
    if (!loaded) return fail(std::move(loaded).error());
    print(load_figures(*kind, *loaded));
    if (kind == &tool_call) {
      memory.after_calls = server_.rss_kib();
      print({{"descriptors_above_idle_after_calls", server_.open_descriptors() - idle_descriptors,
              "descriptors"}});
    }
  }
  if (!server_.running()) return fail("the program ended under load:\n" + server_.log());
  const auto n = static_cast<double>(clients_.size());
  print({{"rss_idle", memory.idle / 1024, "MiB"},
         {"rss_sessions_open", memory.sessions_open / 1024, "MiB"},
         {"rss_after_calls", memory.after_calls / 1024, "MiB"},
         {"rss_per_session_open", (memory.sessions_open - memory.idle) / n, "KiB"},
         {"rss_per_session_after_calls", (memory.after_calls - memory.idle) / n, "KiB"},
         {"failed_sessions", 0, "sessions"}});
  return Result<void>();
}

void Run::print(const std::vector<Figure>& figures) const {
  for (const auto& figure : figures) {
    fmt::print("http_{}_{}: {:.{}f} {}\n", clients_.size(), figure.name, figure.value,
               figure.unit.ends_with("iB") ? 1 : 0, figure.unit);
  }
}

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  try {
    if (argc > 1) options.duration = std::chrono::milliseconds(std::stol(argv[1]) * 1000);
    if (argc > 2) options.sessions.clear();
    for (int i = 2; i < argc; ++i)
      options.sessions.push_back(std::stoul(argv[i]));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return options;
}

// Two sockets per session in the program and in this process, and more while they turn over.
void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::fputs("usage: bench_http_load [SECONDS [SESSIONS...]]\n", stderr);
    return 2;
  }
  raise_descriptor_limit();
  InstantGateway gateway(gateway_threads);
  for (const auto sessions : options->sessions) {
    Run run(sessions, std::string(quillbox::bench::program_under_test()), gateway.url());
    if (const auto measured = run.measure(options->duration); !measured) {
      std::fprintf(stderr, "http load with %zu sessions failed: %s\n", sessions,
                   measured.error().c_str());
      return 1;
    }
  }
  return 0;
}
