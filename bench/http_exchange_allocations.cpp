// The heap allocations on the HTTP server's thread per request of a kept-alive connection,
// from reading the request to writing its answer, for the two answers a session sends most: a
// small JSON answer with its length, and an event stream whose one event ends it. The handler
// hands back a prepared answer, so what is counted is the connection's own work. A client on
// another thread sends each request once the previous answer has come; a counting operator
// new counts only on the server's thread, and only once the warm-up requests are done.

#include "http_server/serve_connection.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/field.hpp>
#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <thread>

namespace {

std::atomic<bool> counting_started = false;
thread_local bool server_thread = false;
std::size_t allocations = 0;

void* counted_allocation(std::size_t size) {
  if (server_thread && counting_started.load(std::memory_order_relaxed)) ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using namespace quillbox;

constexpr int warm_up_requests = 50;
constexpr int counted_requests = 1000;

const std::string request =
    "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:7880\r\nAccept: application/json, text/event-stream\r\n"
    "Content-Type: application/json\r\nMcp-Session-Id: 0b7c6c1e-4d0f-4b59-9a53-0d3c1f2e5a77\r\n"
    "Content-Length: 133\r\n\r\n"
    R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"quillbox_recall",)"
    R"("arguments":{"query":"how do we deploy","top_k":5}}})";
const std::string event = "event: message\ndata: {\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{}}\n\n";

class OneEvent : public http_server::BodySource {
 public:
  asio::awaitable<std::optional<std::string>> next() override {
    if (given_) co_return std::nullopt;
    given_ = true;
    co_return event;
  }
  bool ended() const override { return given_; }

 private:
  bool given_ = false;
};

class FixedHandler : public http_server::Handler {
 public:
  explicit FixedHandler(std::function<http_server::Answer()> make) : make_(std::move(make)) {}
  asio::awaitable<http_server::Answer> handle(const http_server::Request&) override {
    co_return make_();
  }

 private:
  std::function<http_server::Answer()> make_;
};

// Serves one connection on this thread while a client thread sends the requests, each after
// the answer before it has ended with `answer_end`; gives the allocations per counted request.
double allocations_per_request(std::function<http_server::Answer()> make,
                               std::string_view answer_end) {
  asio::io_context io(1);
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  auto mount = std::make_shared<const http_server::Mount>(
      http_server::Mount{"/mcp", std::make_shared<FixedHandler>(std::move(make))});
  asio::co_spawn(
      io,
      [&acceptor, mount]() -> asio::awaitable<void> {
        auto socket = co_await acceptor.async_accept(asio::use_awaitable);
        co_await http_server::serve_connection(std::move(socket), mount, {});
      },
      asio::detached);
  std::thread client_thread([&acceptor, answer_end] {
    asio::io_context client_io;
    tcp::socket client(client_io);
    client.connect(acceptor.local_endpoint());
    std::string received;
    for (int i = 0; i < warm_up_requests + counted_requests; ++i) {
      if (i == warm_up_requests) counting_started = true;
      asio::write(client, asio::buffer(request));
      const auto read = asio::read_until(client, asio::dynamic_buffer(received), answer_end);
      received.erase(0, read);
    }
    counting_started = false;
    client.shutdown(tcp::socket::shutdown_send);
  });
  server_thread = true;
  allocations = 0;
  io.run();
  server_thread = false;
  client_thread.join();
  return static_cast<double>(allocations) / counted_requests;
}

}  // namespace

int main() {
  const auto json = [] {
    http_server::Response response{http::status::ok, 11};
    response.set(http::field::content_type, "application/json");
    response.body() = R"({"jsonrpc":"2.0","id":7,"result":{}})";
    return http_server::Answer(std::move(response));
  };
  const auto stream = [] {
    http_server::StreamedAnswer answer{{http::status::ok, 11}, std::make_unique<OneEvent>(), true};
    answer.head.set(http::field::content_type, "text/event-stream");
    answer.head.set(http::field::cache_control, "no-cache");
    return http_server::Answer(std::move(answer));
  };
  std::printf("%s", fmt::format("http_exchange_json_answer_allocations: {:.2f} allocations\n",
                                allocations_per_request(json, "{}}"))
                        .c_str());
  std::printf("%s", fmt::format("http_exchange_event_answer_allocations: {:.2f} allocations\n",
                                allocations_per_request(stream, "0\r\n\r\n"))
                        .c_str());
  return 0;
}
