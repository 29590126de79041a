#pragma once
// The sessions of the streamable HTTP service by id, shared by every connection, at most
// `capacity` at once. Look-ups share the lock; creation and removal take it alone.

#include "mcp/http/async_rw_lock.h"
#include "mcp/http/session_transport.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillbox::mcp {

class HttpSessionStore {
 public:
  enum class Insertion { inserted, id_taken, full };

  explicit HttpSessionStore(std::size_t capacity) : capacity_(capacity) {}

  // The session, or null when the store holds none of that id.
  boost::asio::awaitable<std::shared_ptr<HttpSessionTransport>> find(const std::string& id);

  boost::asio::awaitable<Insertion> insert(const std::string& id,
                                           std::shared_ptr<HttpSessionTransport> session);

  // The session that was removed, or null when there was none.
  boost::asio::awaitable<std::shared_ptr<HttpSessionTransport>> remove(const std::string& id);

  // Removes every session idle since `cutoff` or longer, and gives them.
  boost::asio::awaitable<std::vector<std::shared_ptr<HttpSessionTransport>>>
  remove_idle(std::chrono::steady_clock::time_point cutoff);

 private:
  std::size_t capacity_;
  AsyncRwLock lock_;
  std::unordered_map<std::string, std::shared_ptr<HttpSessionTransport>> sessions_;
};

}  // namespace quillbox::mcp
