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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillbox::mcp {

class HttpSessionStore {
 public:
  enum class Insertion { inserted, id_taken, full };

  explicit HttpSessionStore(std::size_t capacity) : capacity_(capacity) {}

  // The session, or null when the store holds none of that id.
  boost::asio::awaitable<std::shared_ptr<HttpSessionTransport>> find(std::string_view id);

  // As find, without waiting: nullopt when the lock cannot be shared at once, which only the
  // rare creation, removal or expiry holds alone.
  std::optional<std::shared_ptr<HttpSessionTransport>> try_find(std::string_view id);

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
  // Looked up by the request's view of the id, without a copy of it.
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };
  std::shared_ptr<HttpSessionTransport> lookup(std::string_view id) const;

  std::unordered_map<std::string, std::shared_ptr<HttpSessionTransport>, IdHash, std::equal_to<>>
      sessions_;
};

}  // namespace quillbox::mcp
