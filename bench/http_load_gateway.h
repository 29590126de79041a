/*
 * Answers every HTTP request with status 200 and gateway_recall_body, whatever its method or path.
 * InstantGateway's constructor spawns the accept loop on its io_context and then starts the
 * threads that run it. Each accepted socket gets a strand and a coroutine of its own that answers
 * requests one at a time. The destructor stops the context before joining the threads.
 */
#pragma once
// The load driver's knowledge gateway: every request answered at once with the same recall
// answer, connections kept alive, served on 127.0.0.1 by threads of its own.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <fmt/format.h>

#include <string>
#include <thread>
#include <vector>

namespace quillbox::bench {

inline const std::string gateway_recall_body = R"({"brief":"B","hits":1})";

namespace gateway_detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

// Errors come back as the first tuple element instead of being thrown, so each loop tests them
// itself.
inline constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

inline asio::awaitable<void> serve_connection(tcp::socket socket) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    http::request<http::string_body> request;
    auto [read_error, read] = co_await http::async_read(stream, buffer, request, as_result);
    // A read error, the peer closing the connection included, ends only this connection.
    if (read_error) co_return;
    http::response<http::string_body> response{http::status::ok, request.version()};
    response.set(http::field::content_type, "application/json");
    // The client's keep-alive choice is echoed, and the loop ends after answering one that asked
    // to close.
    response.keep_alive(request.keep_alive());
    response.body() = gateway_recall_body;
    response.prepare_payload();
    auto [write_error, written] = co_await http::async_write(stream, response, as_result);
    if (write_error || !response.keep_alive()) co_return;
  }
}

inline asio::awaitable<void> accept_connections(tcp::acceptor& acceptor) {
  for (;;) {
    auto [error, socket] =
        co_await acceptor.async_accept(asio::make_strand(acceptor.get_executor()), as_result);
    if (error == asio::error::operation_aborted) co_return;
    // Any other accept error drops only that attempt; accepting goes on.
    if (error) continue;
    auto executor = socket.get_executor();
    asio::co_spawn(executor, serve_connection(std::move(socket)), asio::detached);
  }
}

}  // namespace gateway_detail

class InstantGateway {
 public:
  // Port 0 has the system pick a free port, read back by port().
  explicit InstantGateway(unsigned threads)
      : acceptor_(io_, {boost::asio::ip::make_address_v4("127.0.0.1"), 0}) {
    boost::asio::co_spawn(io_, gateway_detail::accept_connections(acceptor_),
                          boost::asio::detached);
    for (unsigned i = 0; i < threads; ++i)
      threads_.emplace_back([this] { io_.run(); });
  }
  ~InstantGateway() {
    // Without stop, run() would not return while the accept loop waits, and join would block.
    io_.stop();
    for (auto& thread : threads_)
      thread.join();
  }
  InstantGateway(const InstantGateway&) = delete;
  InstantGateway& operator=(const InstantGateway&) = delete;

  std::string url() const { return fmt::format("http://127.0.0.1:{}", port()); }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  // Declared before acceptor_, which is built on it.
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::vector<std::thread> threads_;
};

}  // namespace quillbox::bench
