#pragma once
// The floor of a gateway round trip: fixed request bytes written on one kept-alive TCP
// connection with blocking calls, and the answer read back by its Content-Length, with no
// HTTP client in between. Drivers measure their client against it.
//
//   PlainHttpExchange plain(port, "POST /api/v1/recall HTTP/1.1\r\nHost: ...\r\n\r\n{...}");
//   const std::string body = plain.send();

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>

class PlainHttpExchange {
 public:
  PlainHttpExchange(std::uint16_t port, std::string request)
      : socket_(io_), request_(std::move(request)) {
    socket_.connect({boost::asio::ip::address_v4::loopback(), port});
    socket_.set_option(boost::asio::ip::tcp::no_delay(true));
  }

  // The answer's body; throws when the connection fails.
  std::string send() {
    boost::asio::write(socket_, boost::asio::buffer(request_));
    const std::size_t head_size =
        boost::asio::read_until(socket_, boost::asio::dynamic_buffer(pending_), "\r\n\r\n");
    const std::size_t body_size = content_length(pending_.substr(0, head_size));
    if (pending_.size() < head_size + body_size) {
      boost::asio::read(socket_, boost::asio::dynamic_buffer(pending_),
                        boost::asio::transfer_exactly(head_size + body_size - pending_.size()));
    }
    std::string body = pending_.substr(head_size, body_size);
    pending_.erase(0, head_size + body_size);
    return body;
  }

 private:
  static std::size_t content_length(const std::string& head) {
    for (const char* name : {"Content-Length: ", "content-length: "}) {
      const auto at = head.find(name);
      if (at != std::string::npos) return std::stoul(head.substr(at + 16));
    }
    throw std::runtime_error("the answer has no Content-Length");
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::string request_;
  std::string pending_;
};
