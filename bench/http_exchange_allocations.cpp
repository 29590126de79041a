// The heap allocations on the HTTP server's thread per request of a kept-alive connection,
// from reading the request to writing its answer, for the two answers a session sends most: a
// small JSON answer with its length, and an event stream whose one event ends it. The handler
// hands back a prepared answer, so what is counted is the connection's own work. A client on
// another thread sends each request once the previous answer has come; a counting operator
// new counts only on the server's thread, and only once the warm-up requests are done.

#include "support/fixed_answer_connection.h"
#include "allocation_counter.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/field.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>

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

// Serves one connection on this thread while a client thread sends the requests, each after
// the answer before it has ended with `answer_end`; gives the allocations per counted request.
double allocations_per_request(std::function<http_server::Answer()> make,
                               std::string_view answer_end) {
  asio::io_context io(1);
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  test::serve_fixed_answer(acceptor, std::move(make));
  bench::allocation_counting_open = false;
  std::thread client_thread([&acceptor, answer_end] {
    asio::io_context client_io;
    tcp::socket client(client_io);
    client.connect(acceptor.local_endpoint());
    std::string received;
    for (int i = 0; i < warm_up_requests + counted_requests; ++i) {
      if (i == warm_up_requests) bench::allocation_counting_open = true;
      asio::write(client, asio::buffer(request));
      const auto read = asio::read_until(client, asio::dynamic_buffer(received), answer_end);
      received.erase(0, read);
    }
    bench::allocation_counting_open = false;
    client.shutdown(tcp::socket::shutdown_send);
  });
  bench::counting_allocations = true;
  bench::counted_allocations = 0;
  io.run();
  bench::counting_allocations = false;
  client_thread.join();
  return static_cast<double>(bench::counted_allocations) / counted_requests;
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
