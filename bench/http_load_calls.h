#pragma once
// What the load driver's sessions send under load, the one answer event each must bring, and
// a session's calls one after another until a deadline, and one call on each of many sessions.
//
//   co_await run_calls(client, tool_call, deadline, true);   // latencies in client.latencies_us
//   co_await one_call_each(clients, next, tool_call);        // failures in each client.failure

#include "http_load_session.h"
#include "support/http_test_server.h"

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::bench {

// What the sessions send under load, and the one answer event that each must bring.
struct CallKind {
  std::string_view name;
  std::string (*request)(std::uint64_t id);
  std::string (*answer)(std::uint64_t id);
};

// A tool call whose gateway request the bench gateway answers with its recall answer.
inline const CallKind tool_call = {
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
inline const CallKind ping = {
    "pings", [](std::uint64_t id) { return quillbox::test::ping_request(static_cast<int>(id)); },
    [](std::uint64_t id) { return quillbox::test::ping_event(static_cast<int>(id)); }};

// However fast the program answers, a load phase sends no more than this on one session.
inline constexpr std::size_t calls_per_session_at_most = 200'000;

// Calls until `deadline`; a warm-up (`measured` false) makes one call.
inline boost::asio::awaitable<void> run_calls(SessionClient& client, const CallKind& kind,
                                              std::chrono::steady_clock::time_point deadline,
                                              bool measured) {
  do {
    const auto id = client.next_id++;
    const auto sent = std::chrono::steady_clock::now();
    const auto reply = co_await quillbox::bench::post(client, kind.request(id));
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - sent);
    if (reply.status != 200 || reply.body != kind.answer(id)) {
      client.failure = describe(kind.name, reply);
      co_return;
    }
    if (measured) client.latencies_us.push_back(static_cast<std::uint32_t>(took.count()));
  } while (measured && std::chrono::steady_clock::now() < deadline &&
           client.latencies_us.size() < calls_per_session_at_most);
}

// One call on each of `clients`, taken in turn from `next`: the count of these running together
// bounds the calls in flight, so the program's gateway connections afterwards follow that
// bound rather than the count of sessions.
inline boost::asio::awaitable<void>
one_call_each(std::vector<std::unique_ptr<SessionClient>>& clients, std::atomic<std::size_t>& next,
              const CallKind& kind) {
  for (auto i = next++; i < clients.size(); i = next++)
    co_await run_calls(*clients[i], kind, std::chrono::steady_clock::now(), false);
}

}  // namespace quillbox::bench
