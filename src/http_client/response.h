#pragma once
// A response whose status line and headers have arrived; the body is read on demand
// with `read_body`. Dropping a response whose body has not been read closes its connection.

#include "errors/result.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quillbox::http_client {

namespace detail {
class Connection;
struct ClientCore;
}  // namespace detail

// A body that could not be read to its end: the connection broke, the body ran past 256 MiB,
// or the client's total timeout expired first.
struct BodyUnread {};

class Response {
 public:
  // Made by `send` once the head has arrived on `connection`.
  Response(std::shared_ptr<detail::Connection> connection,
           std::shared_ptr<detail::ClientCore> client,
           std::optional<std::chrono::steady_clock::time_point> deadline);
  Response(Response&& other) noexcept;
  Response& operator=(Response&& other) noexcept;
  ~Response();

  // The status code exactly as received.
  std::uint16_t status() const { return status_; }

  // The whole body as raw bytes, or BodyUnread. Call at most once. Throws
  // boost::system::system_error (operation_aborted) when the awaiting coroutine is cancelled,
  // like any Asio operation; the connection is closed.
  boost::asio::awaitable<Result<std::string, BodyUnread>> read_body();

 private:
  std::uint16_t status_ = 0;
  std::shared_ptr<detail::Connection> connection_;
  std::shared_ptr<detail::ClientCore> client_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

}  // namespace quillbox::http_client
