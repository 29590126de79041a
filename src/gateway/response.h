#pragma once
// A gateway response whose status line and headers have arrived. The body keeps arriving in
// the background; `read_body` waits for the rest. Dropping a response whose body has not
// ended abandons the exchange and closes its connection.

#include "gateway/request.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbox::gateway {

namespace detail {
struct Transfer;
}

class Response {
 public:
  // Made by `send` once the head has arrived.
  explicit Response(std::shared_ptr<detail::Transfer> transfer);
  Response(Response&& other) noexcept;
  Response& operator=(Response&& other) noexcept;
  ~Response();

  // The status code exactly as received.
  std::uint16_t status() const { return status_; }
  // In the order received; names as the server wrote them.
  const std::vector<Header>& headers() const { return headers_; }

  // The whole body as raw bytes, or nullopt when it could not be read to its end (the
  // connection broke, or the client's total timeout expired first). Call at most once.
  // Throws boost::system::system_error (operation_aborted) when the awaiting coroutine is
  // cancelled, like any Asio operation.
  boost::asio::awaitable<std::optional<std::string>> read_body();

 private:
  void abandon();

  std::uint16_t status_ = 0;
  std::vector<Header> headers_;
  std::shared_ptr<detail::Transfer> transfer_;
};

}  // namespace quillbox::gateway
