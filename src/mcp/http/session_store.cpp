/*
 * Maps session ids to their transports behind an asynchronous reader-writer lock: find and
 * try_find share it, while insert, remove and remove_idle take it alone, and close_all_at_shutdown
 * takes none. The store only holds shared pointers; closing a session it gives back is left to
 * whoever receives it.
 */
#include "mcp/http/session_store.h"

namespace quillbox::mcp {

namespace asio = boost::asio;

// The caller holds lock_, shared or alone; the transparent hash lets a string_view find a
// std::string key.
std::shared_ptr<HttpSessionTransport> HttpSessionStore::lookup(std::string_view id) const {
  const auto found = sessions_.find(id);
  return found == sessions_.end() ? nullptr : found->second;
}

asio::awaitable<std::shared_ptr<HttpSessionTransport>> HttpSessionStore::find(std::string_view id) {
  const auto guard = co_await lock_.lock_shared();
  co_return lookup(id);
}

std::optional<std::shared_ptr<HttpSessionTransport>>
HttpSessionStore::try_find(std::string_view id) {
  // Three outcomes: nullopt when the lock is busy, a contained null when no session has the id, or
  // the session.
  const auto guard = lock_.try_lock_shared();
  if (!guard) return std::nullopt;
  return lookup(id);
}

asio::awaitable<HttpSessionStore::Insertion>
HttpSessionStore::insert(const std::string& id, std::shared_ptr<HttpSessionTransport> session) {
  const auto guard = co_await lock_.lock();
  // Capacity is checked first, so a full store answers full even for an id already taken; a
  // capacity of 0 refuses every session.
  if (sessions_.size() >= capacity_) co_return Insertion::full;
  if (!sessions_.try_emplace(id, std::move(session)).second) co_return Insertion::id_taken;
  co_return Insertion::inserted;
}

asio::awaitable<std::shared_ptr<HttpSessionTransport>>
HttpSessionStore::remove(const std::string& id) {
  const auto guard = co_await lock_.lock();
  const auto found = sessions_.find(id);
  if (found == sessions_.end()) co_return nullptr;
  auto session = std::move(found->second);
  sessions_.erase(found);
  co_return session;
}

asio::awaitable<std::vector<std::shared_ptr<HttpSessionTransport>>>
HttpSessionStore::remove_idle(std::chrono::steady_clock::time_point cutoff) {
  std::vector<std::shared_ptr<HttpSessionTransport>> idle;
  const auto guard = co_await lock_.lock();
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    const auto since = it->second->idle_since();
    // A session busy at this moment gives nullopt and stays; one idle since exactly the cutoff is
    // removed.
    if (since && *since <= cutoff) {
      idle.push_back(std::move(it->second));
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
  co_return idle;
}

void HttpSessionStore::close_all_at_shutdown() {
  for (auto& [id, session] : sessions_)
    session->close();
  sessions_.clear();
}

}  // namespace quillbox::mcp
