#pragma once
// The sessions of the streamable HTTP service by id, shared by every connection. Look-ups
// share the lock; creation and removal take it alone.

#include "mcp/http/async_rw_lock.h"
#include "mcp/http/session_transport.h"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string>
#include <unordered_map>

namespace quillbox::mcp {

class HttpSessionStore {
 public:
  // The session, or null when the store holds none of that id.
  boost::asio::awaitable<std::shared_ptr<HttpSessionTransport>> find(const std::string& id);

  // False when the id is taken already.
  boost::asio::awaitable<bool> insert(const std::string& id,
                                      std::shared_ptr<HttpSessionTransport> session);

  // The session that was removed, or null when there was none.
  boost::asio::awaitable<std::shared_ptr<HttpSessionTransport>> remove(const std::string& id);

 private:
  AsyncRwLock lock_;
  std::unordered_map<std::string, std::shared_ptr<HttpSessionTransport>> sessions_;
};

}  // namespace quillbox::mcp
