#pragma once
// One HTTP connection served by a given handler under "/mcp": the first connection that
// `acceptor` takes. It runs on the acceptor's io_context once that runs; the caller connects and
// speaks the client's part, or has `written_for` speak it. A fixed-answer handler gives every
// request the answer `make` makes.
//
//   serve_fixed_answer(acceptor, [] { return http_server::Answer(json_response()); });
//   std::thread server([&io] { io.run(); });
//   const auto answers = written_for(acceptor.local_endpoint(), request_bytes);

#include "http_server/serve_connection.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace quillbox::test {

class FixedAnswerHandler : public http_server::Handler {
 public:
  explicit FixedAnswerHandler(std::function<http_server::Answer()> make) : make_(std::move(make)) {}
  boost::asio::awaitable<http_server::Answer> handle(const http_server::Request&,
                                                     http_server::WorkHome&) override {
    co_return make_();
  }

 private:
  std::function<http_server::Answer()> make_;
};

inline void serve_one_connection(boost::asio::ip::tcp::acceptor& acceptor,
                                 std::shared_ptr<http_server::Handler> handler) {
  auto mount =
      std::make_shared<const http_server::Mount>(http_server::Mount{"/mcp", std::move(handler)});
  boost::asio::co_spawn(
      acceptor.get_executor(),
      [&acceptor, mount]() -> boost::asio::awaitable<void> {
        auto socket = co_await acceptor.async_accept(boost::asio::use_awaitable);
        co_await http_server::serve_connection(std::move(socket), mount, {});
      },
      boost::asio::detached);
}

inline void serve_fixed_answer(boost::asio::ip::tcp::acceptor& acceptor,
                               std::function<http_server::Answer()> make) {
  serve_one_connection(acceptor, std::make_shared<FixedAnswerHandler>(std::move(make)));
}

// Sends `requests` at once on a connection to `server`, ends what the client sends, and gives
// all the server wrote until it closed the connection.
inline std::string written_for(const boost::asio::ip::tcp::endpoint& server,
                               const std::string& requests) {
  boost::asio::io_context client_io;
  boost::asio::ip::tcp::socket client(client_io);
  client.connect(server);
  boost::asio::write(client, boost::asio::buffer(requests));
  client.shutdown(boost::asio::ip::tcp::socket::shutdown_send);
  std::string received;
  boost::system::error_code end;
  boost::asio::read(client, boost::asio::dynamic_buffer(received), end);
  return received;
}

}  // namespace quillbox::test
