#pragma once
// The idle keep-alive connections of one client, shared by all its exchanges on any thread.
// A connection idle for 90 seconds is closed; there is no limit on their number. The expiry
// timer exists only once a connection has been put back and is not re-armed for each one:
// it fires at the oldest connection's expiry, closes what has expired and, while connections
// remain, waits for the next. When the io_context goes away first, the pool closes its
// connections and drops its timer, so nothing outlives the context it belongs to. Internal
// to the client module.

#include "http_client/connection.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::http_client::detail {

class PoolService;

inline constexpr std::chrono::seconds pool_idle_limit{90};
// The most room an idle connection keeps for reading an answer, and for writing a request head.
inline constexpr std::size_t idle_buffer_limit = 4 * 1024;

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  static std::shared_ptr<ConnectionPool> create(const boost::asio::any_io_executor& executor);

  explicit ConnectionPool(const boost::asio::any_io_executor& executor);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // The most recently used idle connection for `key` that can carry a request, or nullptr.
  // Connections found closed by the peer on the way are dropped; nothing was written on them.
  std::shared_ptr<Connection> take(std::string_view key);
  // Keeps a connection whose last answer was read to its end; that answer is dropped, and the
  // memory its fields took from the heap given back (Connection::drop_answer).
  void put(std::shared_ptr<Connection> connection);

  // From the io_context's shutdown: closes every connection and drops the timer.
  void shutdown();

 private:
  void arm_timer();
  void expire();

  boost::asio::any_io_executor executor_;
  std::mutex mutex_;
  // Oldest first.
  std::vector<std::shared_ptr<Connection>> idle_;
  std::optional<boost::asio::steady_timer> timer_;
  bool timer_armed_ = false;
  bool shut_down_ = false;
  PoolService* service_ = nullptr;
};

}  // namespace quillbox::http_client::detail
