#pragma once
// The calls of one session that are still running, so that closing the session ends them:
// each runs on the session's executor with a cancellation signal, and `cancel_all` makes every
// operation it awaits fail at once (a gateway exchange in flight closes its connection). A
// cancelled call gives no outcome, and a call that starts after the session closed never runs.

#include "mcp/protocol/jsonrpc.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace quillbox::mcp {

class SessionCalls {
 public:
  SessionCalls() = default;
  SessionCalls(const SessionCalls&) = delete;
  SessionCalls& operator=(const SessionCalls&) = delete;

  // The call's outcome; nullopt when it was cancelled or the session had closed already. The
  // caller's executor is the session's, and must run one step at a time (a strand, or an
  // io_context run by one thread): `cancel_all`, from any thread, reaches the call through it.
  boost::asio::awaitable<std::optional<Outcome>> run(boost::asio::awaitable<Outcome> call);

  void cancel_all();

  std::size_t running() const;
  // When the last call ended; the clock's epoch before any call did.
  std::chrono::steady_clock::time_point last_end() const;

  struct Call;

 private:
  std::optional<std::uint64_t> admit(const std::shared_ptr<Call>& call);
  void retire(std::uint64_t key);

  mutable std::mutex mutex_;
  bool closed_ = false;
  std::uint64_t next_key_ = 0;
  std::map<std::uint64_t, std::shared_ptr<Call>> calls_;
  std::chrono::steady_clock::time_point last_end_{};
};

}  // namespace quillbox::mcp
