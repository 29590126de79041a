// A session that has ended is unknown to every later request, however close the request comes
// to its end: requests of every kind race the end of their session (its DELETE, or the message
// that fails its handshake) over real connections, round after round. Each is answered as usual
// when it reached the session first, and 404 with the text of an unknown id otherwise, never
// 500; once the request that ended the session has been answered, always 404.

#include "support/http_test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillbox::test {
namespace {

using namespace std::chrono_literals;

constexpr int rounds = 150;
constexpr int racers = 4;
const std::string not_found = "404 Not Found: Session not found";
const std::string after_end = " after the end was answered";

// A request in a session, and the status of its answer when it reaches the session first.
struct SessionRequest {
  std::string what;
  std::string method;
  HttpHeaders headers;  // without the session's id
  std::string body;
  unsigned won;
  bool streams = false;  // the answer's stream stays open until the session ends
};

// How a session ends: by the request `ender`, sent once every racer has sent one request.
struct Ending {
  std::string what;
  bool initialized;  // the handshake is complete before the race
  SessionRequest ender;
};

// What each answer was, and how many of each there were.
class Tally {
 public:
  void add(const HttpReply& reply, unsigned won, bool after) {
    auto key = std::to_string(reply.status);
    if (reply.status != won) key += " " + reply.body + reply.error;
    if (after) key += after_end;
    const std::lock_guard guard(mutex_);
    ++counts_[key];
  }

  std::map<std::string, int> counts() const {
    const std::lock_guard guard(mutex_);
    return counts_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, int> counts_;
};

// Reads the rest of an answer whose head `reply` holds: for an open stream, until its session
// ends.
void read_body(HttpTestClient& client, HttpReply& reply) {
  while (auto piece = client.read_piece(5s)) {
    if (piece->empty()) return;
    reply.body += *piece;
  }
  reply.error = "the answer did not end after its session ended";
}

// Sends `request` in session `id` over and over until it is not answered as if it won. A
// stream that opened stays open on its own connection, and is read to its end afterwards.
void race(std::uint16_t port, const std::string& id, const SessionRequest& request,
          const std::atomic<bool>& ended, std::atomic<int>& sent, Tally& tally) {
  HttpTestClient client(port);
  std::vector<std::unique_ptr<HttpTestClient>> streams;
  const auto headers = in_session(id, request.headers);
  for (bool won = true; won;) {
    const bool after = ended.load();
    auto fresh = request.streams ? std::make_unique<HttpTestClient>(port) : nullptr;
    auto& via = fresh ? *fresh : client;
    auto reply = fresh ? via.open(request.method, "/mcp", headers, request.body)
                       : via.send(request.method, "/mcp", headers, request.body);
    ++sent;
    won = reply.status == request.won;
    if (fresh && won) {
      streams.push_back(std::move(fresh));
    } else if (fresh && reply.status != 0) {
      read_body(via, reply);
    }
    tally.add(reply, request.won, after);
  }
  for (auto& stream : streams) {
    HttpReply rest;
    read_body(*stream, rest);
    if (!rest.error.empty()) ADD_FAILURE() << request.what << ": " << rest.error;
  }
}

void race_one_round(std::uint16_t port, const Ending& ending, const SessionRequest& racer,
                    Tally& tally) {
  HttpTestClient ender(port);
  const auto id = ending.initialized
                      ? open_session(ender)
                      : ender.send("POST", "/mcp", mcp_post_headers, initialize_request())
                            .header("Mcp-Session-Id")
                            .value_or("");
  std::atomic<bool> ended = false;
  std::atomic<int> sent = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < racers; ++i)
    threads.emplace_back([&] { race(port, id, racer, ended, sent, tally); });
  while (sent.load() < racers)
    std::this_thread::yield();
  const auto& end = ending.ender;
  EXPECT_EQ(ender.send(end.method, "/mcp", in_session(id, end.headers), end.body).status, end.won);
  ended = true;
  for (auto& thread : threads)
    thread.join();
}

TEST(HttpEndedSession, RequestRacingTheEndOfItsSessionIsAnsweredOrNotFoundNeverFailed) {
  const HttpHeaders stream_accept = {{"Accept", "text/event-stream"}};
  const SessionRequest ping = {"ping", "POST", mcp_post_headers, ping_request(7), 200};
  const SessionRequest call = {
      "tools/call", "POST", mcp_post_headers,
      R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"no_such_tool"}})", 200};
  const SessionRequest notification = {
      "notification", "POST", mcp_post_headers,
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})", 202};
  const SessionRequest standalone = {"standalone stream", "GET", stream_accept, "", 200, true};
  const SessionRequest resumed = {"resumed stream",
                                  "GET",
                                  with_headers(stream_accept, {{"Last-Event-Id", "0"}}),
                                  "",
                                  200,
                                  true};
  const Ending deleted = {"DELETE", true, {"DELETE", "DELETE", {}, "", 202}};
  // A request where the initialized notification belongs fails the handshake.
  const Ending failed_handshake = {"failed handshake", false, ping};
  const std::vector<std::pair<Ending, SessionRequest>> cases = {
      {deleted, ping},
      {deleted, call},
      {deleted, notification},
      {deleted, standalone},
      {deleted, resumed},
      {failed_handshake, standalone},
      {failed_handshake, resumed},
  };
  HttpTestServer server;
  for (const auto& [ending, racer] : cases) {
    SCOPED_TRACE(racer.what + " racing a " + ending.what);
    Tally tally;
    for (int round = 0; round < rounds; ++round)
      race_one_round(server.port(), ending, racer, tally);
    const auto won = std::to_string(racer.won);
    for (const auto& [answer, count] : tally.counts()) {
      EXPECT_TRUE(answer == won || answer == not_found || answer == not_found + after_end)
          << count << " answered " << answer;
    }
  }
}

}  // namespace
}  // namespace quillbox::test
