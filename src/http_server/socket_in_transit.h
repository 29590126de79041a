#pragma once
// A connection's socket on its way from one executor to another: taken off the reactor of the
// one it was opened on, then put on the reactor of the one it goes to. A socket that never
// arrives (its task dropped by an executor that stopped) is closed, not leaked.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <optional>

namespace quillbox::http_server {

class SocketInTransit {
 public:
  // Takes `socket` off its executor, with no operation pending on it. Nullopt when that
  // failed, and `socket` is then as it was.
  static std::optional<SocketInTransit> take(boost::asio::ip::tcp::socket& socket);

  SocketInTransit(SocketInTransit&& other) noexcept;
  SocketInTransit& operator=(SocketInTransit&&) = delete;
  ~SocketInTransit();

  // The socket again, on `executor`, to be called where that executor runs. Nullopt when it
  // could not be put there, and the socket is then closed.
  std::optional<boost::asio::ip::tcp::socket> arrive(const boost::asio::any_io_executor& executor);

 private:
  SocketInTransit(boost::asio::ip::tcp protocol, int handle)
      : protocol_(protocol), handle_(handle) {}

  boost::asio::ip::tcp protocol_;
  int handle_;
};

}  // namespace quillbox::http_server
