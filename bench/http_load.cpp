// Load driver for the streamable HTTP transport. It starts the built program on a free
// loopback port against a gateway in this process that answers at once, opens the sessions,
// runs tool calls on all of them at once for a bounded time, and prints one line per figure
// as "name: value unit". Every session must open and every call must bring its expected
// answer; otherwise the driver says what failed and exits with status 1.
//
//   bench_http_load [SECONDS [SESSIONS...]]       default: 5 seconds, 100 then 1000 sessions
//
// QUILLBOX_BENCH_PROGRAM names another program to start in place of the built one, such as a
// script that runs it under a profiler.

#include "http_load_gateway.h"
#include "http_load_program.h"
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

struct Options {
  std::chrono::milliseconds duration{5000};
  std::vector<std::size_t> sessions{100, 1000};
};

// What one run measured besides the latencies.
struct Measured {
  double rss_idle = 0;  // KiB
  double rss_open = 0;
  double rss_loaded = 0;
  Clock::duration opening{};
  Clock::duration loading{};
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

std::string call_request(std::uint64_t id) {
  return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":)"
                     R"({{"name":"quillbox_recall","arguments":{{"query":"load"}}}}}})",
                     id);
}

std::string call_answer(std::uint64_t id) {
  return fmt::format(R"(data: {{"jsonrpc":"2.0","id":{},"result":{{"content":[{{"type":"text",)"
                     R"("text":"B\n\n---\n_Recall returned 1 hits._"}}],"isError":false}}}})"
                     "\n\n",
                     id);
}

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

asio::awaitable<std::optional<std::string>> open_session(SessionClient& client,
                                                         tcp::endpoint server) {
  auto [error] = co_await client.stream.async_connect(server, as_result);
  if (error) co_return "connect: " + error.message();
  const auto started = co_await post(client, quillbox::testing::initialize_request(0));
  if (started.status != 200 || started.session_id.size() != 36) {
    co_return describe("initialize", started);
  }
  client.id = started.session_id;
  const auto initialized = co_await post(client, quillbox::testing::initialized_notification);
  if (initialized.status != 202) co_return describe("notifications/initialized", initialized);
  co_return std::nullopt;
}

// Opens every session, `opening_at_once` of them at a time.
asio::awaitable<void> open_sessions(std::vector<std::unique_ptr<SessionClient>>& clients,
                                    std::atomic<std::size_t>& next, tcp::endpoint server) {
  for (auto i = next++; i < clients.size(); i = next++) {
    clients[i]->failure = co_await open_session(*clients[i], server);
  }
}

// Calls until `deadline`; a warm-up (`measured` false) makes one call.
asio::awaitable<void> run_calls(SessionClient& client, Clock::time_point deadline, bool measured) {
  do {
    const auto id = client.next_id++;
    const auto sent = Clock::now();
    const auto reply = co_await post(client, call_request(id));
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent);
    if (reply.status != 200 || reply.body != call_answer(id)) {
      client.failure = describe("tools/call", reply);
      co_return;
    }
    if (measured) client.latencies_us.push_back(static_cast<std::uint32_t>(took.count()));
  } while (measured && Clock::now() < deadline);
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
      : server_(binary, quillbox::testing::closed_port(), gateway_url), guard_(io_.get_executor()) {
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

  // The figures, or why the run failed.
  std::optional<std::string> measure(std::chrono::milliseconds duration);

 private:
  template <class Task> bool run_on_every_session(Task task, Clock::time_point limit);
  std::optional<std::string> first_failure() const;
  void print_figures(const Measured& measured) const;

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

std::optional<std::string> Run::first_failure() const {
  std::size_t failed = 0;
  std::optional<std::string> first;
  for (const auto& client : clients_) {
    if (!client->failure) continue;
    if (!first) first = *client->failure;
    ++failed;
  }
  if (!first) return std::nullopt;
  return fmt::format("{} of {} sessions failed; the first: {}", failed, clients_.size(), *first);
}

std::optional<std::string> Run::measure(std::chrono::milliseconds duration) {
  if (!server_.wait_until_accepting()) return "the program did not start:\n" + server_.log();
  std::this_thread::sleep_for(200ms);
  Measured measured{.rss_idle = server_.rss_kib()};

  const auto opening = Clock::now();
  std::atomic<std::size_t> next{0};
  std::vector<std::future<void>> openers;
  for (std::size_t i = 0; i < std::min(opening_at_once, clients_.size()); ++i) {
    openers.push_back(
        asio::co_spawn(io_, open_sessions(clients_, next, server_.endpoint()), asio::use_future));
  }
  if (!all_done(openers, opening + phase_grace)) return "opening the sessions hung";
  measured.opening = Clock::now() - opening;
  if (auto failure = first_failure()) return failure;
  measured.rss_open = server_.rss_kib();

  auto warm = [](SessionClient& client) { return run_calls(client, Clock::now(), false); };
  if (!run_on_every_session(warm, Clock::now() + phase_grace)) return "the warm-up calls hung";
  if (auto failure = first_failure()) return failure;
  const auto start = Clock::now();
  const auto deadline = start + duration;
  auto load = [deadline](SessionClient& client) { return run_calls(client, deadline, true); };
  if (!run_on_every_session(load, deadline + phase_grace)) return "the calls under load hung";
  measured.loading = Clock::now() - start;
  if (auto failure = first_failure()) return failure;
  if (!server_.running()) return "the program ended under load:\n" + server_.log();
  measured.rss_loaded = server_.rss_kib();
  print_figures(measured);
  return std::nullopt;
}

void Run::print_figures(const Measured& measured) const {
  std::vector<std::uint32_t> latencies;
  for (const auto& client : clients_) {
    latencies.insert(latencies.end(), client->latencies_us.begin(), client->latencies_us.end());
  }
  std::sort(latencies.begin(), latencies.end());
  const auto percentile = [&](double p) {
    const auto at = std::min(latencies.size() - 1, static_cast<std::size_t>(p * latencies.size()));
    return static_cast<double>(latencies[at]);
  };
  const auto per_second = [](double count, Clock::duration took) {
    return count / std::chrono::duration<double>(took).count();
  };
  const auto n = static_cast<double>(clients_.size());
  const struct {
    std::string_view name;
    double value;
    std::string_view unit;
  } figures[] = {
      {"sessions_opened_per_second", per_second(n, measured.opening), "sessions/s"},
      {"calls", static_cast<double>(latencies.size()), "calls"},
      {"calls_per_second", per_second(latencies.size(), measured.loading), "calls/s"},
      {"latency_p50", percentile(0.50), "us"},
      {"latency_p90", percentile(0.90), "us"},
      {"latency_p99", percentile(0.99), "us"},
      {"rss_idle", measured.rss_idle / 1024, "MiB"},
      {"rss_sessions_open", measured.rss_open / 1024, "MiB"},
      {"rss_after_calls", measured.rss_loaded / 1024, "MiB"},
      {"rss_per_session_open", (measured.rss_open - measured.rss_idle) / n, "KiB"},
      {"rss_per_session_after_calls", (measured.rss_loaded - measured.rss_idle) / n, "KiB"},
      {"failed_sessions", 0, "sessions"},
  };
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

std::string program_path() {
  const char* chosen = std::getenv("QUILLBOX_BENCH_PROGRAM");
  return chosen ? chosen : QUILLBOX_BINARY;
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
    Run run(sessions, program_path(), gateway.url());
    if (auto failure = run.measure(options->duration)) {
      std::fprintf(stderr, "http load with %zu sessions failed: %s\n", sessions, failure->c_str());
      return 1;
    }
  }
  return 0;
}
