#pragma once
// The sessions of the streamable HTTP service by id, shared by every connection, at most
// `capacity` at once. Look-ups share the lock; creation and removal take it alone. A session it
// gives may have ended since: its transport then refuses every message and stream.

#include "mcp/http/async_rw_lock.h"
#include "mcp/http/session_transport.h"

#include <boost/asio/awaitable.hpp>

#include <atomic>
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

  // Called by a session's task as it ends, however the session ended: the memory the session
  // held is about to be free.
  void note_session_end() { ended_ = true; }

  // Closes every session held, without the lock: only once nothing runs on the executors.
  void close_all_at_shutdown();

  // True when a session's task ended since the last call.
  bool take_session_ends() { return ended_.exchange(false); }

 private:
  std::size_t capacity_;
  std::atomic<bool> ended_ = false;
  AsyncRwLock lock_;
  std::unordered_map<std::string, std::shared_ptr<HttpSessionTransport>> sessions_;
};

}  // namespace quillbox::mcp
