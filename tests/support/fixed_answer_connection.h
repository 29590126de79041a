#pragma once
// One HTTP connection served with a fixed answer: the first connection that `acceptor` takes is
// served under "/mcp" by a handler that gives every request the answer `make` makes. It runs on
// the acceptor's io_context once that runs; the caller connects and speaks the client's part.
//
//   serve_fixed_answer(acceptor, [] { return http_server::Answer(json_response()); });
//   std::thread server([&io] { io.run(); });

#include "http_server/serve_connection.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <memory>
#include <utility>

namespace quillbox::test {

class FixedAnswerHandler : public http_server::Handler {
 public:
  explicit FixedAnswerHandler(std::function<http_server::Answer()> make) : make_(std::move(make)) {}
  boost::asio::awaitable<http_server::Answer> handle(const http_server::Request&) override {
    co_return make_();
  }

 private:
  std::function<http_server::Answer()> make_;
};

inline void serve_fixed_answer(boost::asio::ip::tcp::acceptor& acceptor,
                               std::function<http_server::Answer()> make) {
  auto mount = std::make_shared<const http_server::Mount>(
      http_server::Mount{"/mcp", std::make_shared<FixedAnswerHandler>(std::move(make))});
  boost::asio::co_spawn(
      acceptor.get_executor(),
      [&acceptor, mount]() -> boost::asio::awaitable<void> {
        auto socket = co_await acceptor.async_accept(boost::asio::use_awaitable);
        co_await http_server::serve_connection(std::move(socket), mount, {});
      },
      boost::asio::detached);
}

}  // namespace quillbox::test
