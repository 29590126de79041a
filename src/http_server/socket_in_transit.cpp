/*
 * Carries a socket between executors as its native handle: take reads the protocol and releases
 * the handle from the first executor, arrive assigns both to a new socket on the second, and the
 * destructor closes a handle that was never assigned.
 */
#include "http_server/socket_in_transit.h"

#include <unistd.h>

#include <utility>

namespace quillbox::http_server {

namespace asio = boost::asio;
using asio::ip::tcp;

std::optional<SocketInTransit> SocketInTransit::take(tcp::socket& socket) {
  boost::system::error_code error;
  // Read before release, because a released socket is no longer open and could not give it.
  const auto protocol = socket.local_endpoint(error).protocol();
  if (error) return std::nullopt;
  const int handle = socket.release(error);
  if (error) return std::nullopt;
  return SocketInTransit(protocol, handle);
}

SocketInTransit::SocketInTransit(SocketInTransit&& other) noexcept
    : protocol_(other.protocol_), handle_(std::exchange(other.handle_, -1)) {}

SocketInTransit::~SocketInTransit() {
  if (handle_ != -1) ::close(handle_);
}

std::optional<tcp::socket> SocketInTransit::arrive(const asio::any_io_executor& executor) {
  tcp::socket socket(executor);
  boost::system::error_code error;
  socket.assign(protocol_, handle_, error);
  if (error) return std::nullopt;
  // Cleared only once assign succeeded, so a failed arrival leaves the handle for the destructor
  // to close.
  handle_ = -1;
  return socket;
}

}  // namespace quillbox::http_server
