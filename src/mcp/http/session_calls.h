#pragma once
// The calls of one session that are still running, so that closing the session ends them: each
// call's task is bound to the cancellation signal of its tie, and `cancel_all` makes every
// operation it awaits fail at once (a gateway exchange in flight closes its connection). A call
// tied after the session closed never runs.

#include "mcp/protocol/transport.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace quillbox::mcp {

class SessionCalls {
 public:
  SessionCalls() = default;
  SessionCalls(const SessionCalls&) = delete;
  SessionCalls& operator=(const SessionCalls&) = delete;

  // The tie of a call about to run on `executor`, the session's, which must run one step at a
  // time (a strand, or an io_context run by one thread): `cancel_all`, from any thread, reaches
  // the call through it.
  std::shared_ptr<CallTie> tie(const boost::asio::any_io_executor& executor);

  void cancel_all();

  std::size_t running() const;
  // When the last call ended; the clock's epoch before any call did.
  std::chrono::steady_clock::time_point last_end() const;

  class Call;

 private:
  void retire(std::uint64_t key);

  mutable std::mutex mutex_;
  bool closed_ = false;
  std::uint64_t next_key_ = 0;
  std::map<std::uint64_t, std::shared_ptr<Call>> calls_;
  std::chrono::steady_clock::time_point last_end_{};
};

}  // namespace quillbox::mcp
