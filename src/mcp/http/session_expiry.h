#pragma once
// The expiry of idle sessions: a task that looks at the store thirty times per idle limit and
// closes, as if deleted, every session that has been idle for the limit or longer, then hands
// the memory they held back to the system at its next look. It ends with the store.

#include "mcp/http/session_store.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <memory>

namespace quillbox::mcp {

void start_session_expiry(const boost::asio::any_io_executor& executor,
                          const std::shared_ptr<HttpSessionStore>& store,
                          std::chrono::steady_clock::duration idle_limit);

}  // namespace quillbox::mcp
