#include "mcp/http/session_store.h"

namespace quillbox::mcp {

namespace asio = boost::asio;

asio::awaitable<std::shared_ptr<HttpSessionTransport>>
HttpSessionStore::find(const std::string& id) {
  const auto guard = co_await lock_.lock_shared();
  const auto found = sessions_.find(id);
  co_return found == sessions_.end() ? nullptr : found->second;
}

asio::awaitable<bool> HttpSessionStore::insert(const std::string& id,
                                               std::shared_ptr<HttpSessionTransport> session) {
  const auto guard = co_await lock_.lock();
  co_return sessions_.try_emplace(id, std::move(session)).second;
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

}  // namespace quillbox::mcp
