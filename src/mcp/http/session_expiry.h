#pragma once
// The expiry of idle sessions: a task that looks at the store thirty times per idle limit and
// closes, as if deleted, every session that has been idle for the limit or longer. When sessions
// have ended since the previous look (deleted, expired or ended on their own), it first hands
// the memory they held back to the system: once for a whole burst of them, never once per
// session. It ends with the store.

#include "mcp/http/session_store.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <memory>

namespace quillbox::mcp {

void start_session_expiry(const boost::asio::any_io_executor& executor,
                          const std::shared_ptr<HttpSessionStore>& store,
                          std::chrono::steady_clock::duration idle_limit);

}  // namespace quillbox::mcp
