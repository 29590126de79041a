// How sessions of the streamable HTTP transport end besides DELETE, and how many there may
// be: idle sessions expire (shortened for the test), busy ones do not, the store holds at
// most 10,000, and closing a session ends its calls in flight and their gateway connections.

#include "errors/result.h"
#include "main/session_server_factory.h"
#include "support/fake_gateway.h"
#include "support/http_test_memory.h"
#include "support/http_test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quillbox::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const HttpHeaders stream_headers = {{"Accept", "text/event-stream"}};

std::string status_call(int id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"quillbox_status"}})";
}

mcp::ServiceSettings idle_after(std::chrono::milliseconds limit) {
  auto settings = keep_alive_of(100ms);
  settings.session_idle = limit;
  return settings;
}

// Runs `step` for every index below `count`, over eight connections at once.
void on_eight_connections(std::uint16_t port, std::size_t count,
                          const std::function<void(HttpTestClient&, std::size_t)>& step) {
  constexpr std::size_t lanes = 8;
  std::vector<std::thread> threads;
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    threads.emplace_back([&, lane] {
      HttpTestClient client(port);
      for (std::size_t i = lane; i < count; i += lanes)
        step(client, i);
    });
  }
  for (auto& thread : threads)
    thread.join();
}

// Opens `count` sessions over eight connections at once; gives their ids.
std::vector<std::string> open_sessions(std::uint16_t port, std::size_t count) {
  std::vector<std::string> ids(count);
  on_eight_connections(
      port, count, [&](HttpTestClient& client, std::size_t i) { ids[i] = open_session(client); });
  return ids;
}

// Deletes the sessions over eight connections at once; gives how many DELETEs were accepted.
int delete_sessions(std::uint16_t port, const std::vector<std::string>& ids) {
  std::atomic<int> deleted = 0;
  on_eight_connections(port, ids.size(), [&](HttpTestClient& client, std::size_t i) {
    if (client.send("DELETE", "/mcp", in_session(ids[i], {})).status == 202u) ++deleted;
  });
  return deleted.load();
}

// The server object of every session, counted while it lives: a session that ended has
// released its own.
class CountedService final : public mcp::Service {
 public:
  CountedService(std::shared_ptr<mcp::Service> inner, std::shared_ptr<std::atomic<int>> live)
      : inner_(std::move(inner)), live_(std::move(live)) {
    ++*live_;
  }
  ~CountedService() override { --*live_; }

  std::string_view instructions() const override { return inner_->instructions(); }
  mcp::ResultJson list_tools() const override { return inner_->list_tools(); }
  boost::asio::awaitable<mcp::Outcome> call_tool(std::string name,
                                                 std::optional<json::Value> arguments,
                                                 mcp::RequestContext context) const override {
    co_return co_await inner_->call_tool(std::move(name), std::move(arguments), std::move(context));
  }

 private:
  std::shared_ptr<mcp::Service> inner_;
  std::shared_ptr<std::atomic<int>> live_;
};

HttpTestServer::MakeFactory counted(std::shared_ptr<std::atomic<int>> live,
                                    std::string gateway_url = closed_port_url()) {
  return [live, gateway_url](const boost::asio::any_io_executor& executor) -> mcp::SessionFactory {
    auto inner = program::share_session_server_factory(executor, gateway_url, std::nullopt);
    return
        [live, inner](
            const boost::asio::any_io_executor& session) -> Result<std::shared_ptr<mcp::Service>> {
          auto made = inner(session);
          if (!made) return fail(made.error());
          return std::shared_ptr<mcp::Service>(std::make_shared<CountedService>(*made, live));
        };
  };
}

// Waits until at most `count` sessions live, without touching any; false after `timeout`.
bool live_falls_to(const std::atomic<int>& live, int count, std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  while (live.load() > count && Clock::now() < until)
    std::this_thread::sleep_for(20ms);
  return live.load() <= count;
}

// Waits until this process's resident memory is at most `kib`; false after `timeout`. Each
// turn reads it once: the figure moves by a page or two as threads run, and a second read could
// undo what the first found.
bool resident_falls_to(long kib, std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  for (;;) {
    if (own_resident_kib() <= kib) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(100ms);
  }
}

TEST(HttpSessionLimits, TenThousandIdleSessionsExpireAndResidentMemoryComesBack) {
  const auto live = std::make_shared<std::atomic<int>>(0);
  HttpTestServer server(counted(live), idle_after(1s));
  HttpTestClient client(server.port());
  // Caches and allocator pools settle over a first round as large; the measure starts after
  // it, once the memory of its sessions has been handed back.
  open_sessions(server.port(), 10'000);
  ASSERT_TRUE(live_falls_to(*live, 0, 10s));
  std::this_thread::sleep_for(200ms);
  const long started = own_resident_kib();
  const auto ids = open_sessions(server.port(), 10'000);
  const long peak = own_resident_kib();
  ASSERT_EQ(ids.size(), 10'000u);
  ASSERT_TRUE(live_falls_to(*live, 0, 10s));
  for (const auto& id : {ids.front(), ids[5'000], ids.back()}) {
    EXPECT_EQ(client.send("POST", "/mcp", in_session(id), ping_request(2)).status, 404u);
  }
  if (resident_memory_tells) {
    EXPECT_TRUE(resident_falls_to(started + started / 10, 10s))
        << "KiB at the start " << started << ", peak " << peak << ", now " << own_resident_kib();
  }
  EXPECT_EQ(client.send("POST", "/mcp", mcp_post_headers, initialize_request()).status, 200u);
}

TEST(HttpSessionLimits, ResidentMemoryComesBackAfterTenThousandSessionsAreDeleted) {
  const auto live = std::make_shared<std::atomic<int>>(0);
  // The store is looked at every two seconds, and no session stays idle for the minute that
  // would expire it: only the DELETEs end them.
  HttpTestServer server(counted(live), idle_after(60s));
  const long started = own_resident_kib();
  const auto ids = open_sessions(server.port(), 10'000);
  const long peak = own_resident_kib();
  EXPECT_EQ(delete_sessions(server.port(), ids), 10'000);
  ASSERT_TRUE(live_falls_to(*live, 0, 10s));
  // Ten thousand sessions hold about 90 MiB; what a first round leaves in caches and allocator
  // pools, about 5 MiB, stays.
  if (resident_memory_tells) {
    EXPECT_TRUE(resident_falls_to(started + 16 * 1024, 10s))
        << "KiB at the start " << started << ", peak " << peak << ", now " << own_resident_kib();
  }
}

TEST(HttpSessionLimits, SessionWithAnOpenStreamOrACallInFlightDoesNotExpire) {
  FakeGateway gateway;
  auto slow = Answer(200, R"({"status":"ready","checks":[]})");
  slow.delay = 1500ms;
  gateway.enqueue(slow);
  const auto live = std::make_shared<std::atomic<int>>(0);
  HttpTestServer server(counted(live, gateway.url()), idle_after(300ms));
  HttpTestClient client(server.port());
  const auto streaming = open_session(client);
  const auto calling = open_session(client);
  const auto idle = open_session(client);
  auto listener = std::make_unique<HttpTestClient>(server.port());
  ASSERT_EQ(listener->open("GET", "/mcp", in_session(streaming, stream_headers)).status, 200u);
  HttpTestClient caller(server.port());
  ASSERT_EQ(caller.open("POST", "/mcp", in_session(calling), status_call(3)).status, 200u);

  EXPECT_TRUE(live_falls_to(*live, 2, 5s));
  EXPECT_EQ(client.send("POST", "/mcp", in_session(idle), ping_request(2)).status, 404u);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(client.send("POST", "/mcp", in_session(streaming), ping_request(4)).body,
            ping_event(4));
  std::string answer;
  while (auto piece = caller.read_piece(5s)) {
    if (piece->empty()) break;
    answer += *piece;
  }
  EXPECT_NE(answer.find("Gateway status"), std::string::npos) << answer;
  // Once nothing goes on in them, both expire too.
  listener.reset();
  EXPECT_TRUE(live_falls_to(*live, 0, 5s));
  EXPECT_EQ(client.send("POST", "/mcp", in_session(calling), ping_request(5)).status, 404u);
}

// A server object that holds nothing: the cap is the store's, whatever a session costs.
class BareService final : public mcp::Service {
 public:
  std::string_view instructions() const override { return ""; }
  mcp::ResultJson list_tools() const override { return {R"({"tools":[]})"}; }
  boost::asio::awaitable<mcp::Outcome> call_tool(std::string, std::optional<json::Value>,
                                                 mcp::RequestContext) const override {
    co_return mcp::ResultJson{"{}"};
  }
};

mcp::SessionFactory bare_factory(const boost::asio::any_io_executor&) {
  return [](const boost::asio::any_io_executor&) -> Result<std::shared_ptr<mcp::Service>> {
    return std::shared_ptr<mcp::Service>(std::make_shared<BareService>());
  };
}

TEST(HttpSessionLimits, InitializeBeyondTenThousandSessionsIsRefused503WithoutASession) {
  HttpTestServer server(bare_factory);
  const auto ids = open_sessions(server.port(), 10'000);
  ASSERT_EQ(ids.size(), 10'000u);
  HttpTestClient client(server.port());
  const auto refused = client.send("POST", "/mcp", mcp_post_headers, initialize_request());
  EXPECT_EQ(refused.status, 503u);
  EXPECT_EQ(refused.body, "Service Unavailable: too many sessions");
  EXPECT_EQ(refused.header("Mcp-Session-Id"), std::nullopt);
  EXPECT_EQ(client.send("DELETE", "/mcp", in_session(ids.front(), {})).status, 202u);
  EXPECT_EQ(client.send("POST", "/mcp", mcp_post_headers, initialize_request()).status, 200u);
}

TEST(HttpSessionLimits, DeleteEndsTwoHundredCallsOnASilentGatewayAndClosesTheirConnectionsAtOnce) {
  constexpr int calls = 200;
  FakeGateway gateway;
  for (int i = 0; i < calls; ++i)
    gateway.enqueue(Fault::never_answer);
  HttpTestServer server([&gateway](const boost::asio::any_io_executor& executor) {
    return program::share_session_server_factory(executor, gateway.url(), std::nullopt);
  });
  HttpTestClient client(server.port());
  const auto id = open_session(client);
  std::vector<std::unique_ptr<HttpTestClient>> waiting;
  for (int i = 0; i < calls; ++i) {
    waiting.push_back(std::make_unique<HttpTestClient>(server.port()));
    ASSERT_EQ(waiting.back()->open("POST", "/mcp", in_session(id), status_call(10 + i)).status,
              200u);
  }
  ASSERT_TRUE(gateway.wait_for_requests(calls, 10s));
  ASSERT_TRUE(gateway.wait_for_open_connections(calls, 10s));

  const auto deleted_at = Clock::now();
  EXPECT_EQ(client.send("DELETE", "/mcp", in_session(id, {})).status, 202u);
  EXPECT_TRUE(gateway.wait_for_open_connections(0, 1s));
  EXPECT_LT(Clock::now() - deleted_at, 1s);
  // Every stream ends, and none carries an answer.
  for (auto& stream : waiting) {
    std::string carried;
    while (auto piece = stream->read_piece(5s)) {
      if (piece->empty()) break;
      carried += *piece;
    }
    EXPECT_EQ(carried.find("data:"), std::string::npos) << carried;
  }
  EXPECT_EQ(gateway.requests().size(), static_cast<std::size_t>(calls));
}

}  // namespace
}  // namespace quillbox::test
