#include "mcp/http/session_calls.h"

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/post.hpp>

#include <optional>
#include <vector>

namespace quillbox::mcp {

namespace asio = boost::asio;

// The calls outlive each of their ties' uses: a call's task holds its session, and with it its
// transport and calls.
// The flags are read and written on the session's executor only, where the call itself runs,
// so that the signal is never emitted while the call is being set up or after it ended.
class SessionCalls::Call final : public CallTie {
 public:
  Call(SessionCalls& calls, asio::any_io_executor executor)
      : calls_(calls), executor_(std::move(executor)) {}

  asio::cancellation_slot slot() override { return signal_.slot(); }

  bool start() override {
    started_ = true;
    return key_ && !cancelled_;
  }

  void finish() override {
    finished_ = true;
    if (key_) calls_.retire(*key_);
  }

  // Through the call's executor, from any thread.
  void cancel(std::shared_ptr<Call> self) {
    asio::post(executor_, [self = std::move(self)] {
      self->cancelled_ = true;
      if (self->started_ && !self->finished_) {
        self->signal_.emit(asio::cancellation_type::terminal);
      }
    });
  }

  // Set once, under the calls' mutex, before the call is handed out: none for a call tied after
  // the session closed.
  std::optional<std::uint64_t> key_;

 private:
  SessionCalls& calls_;
  asio::any_io_executor executor_;
  asio::cancellation_signal signal_;
  bool started_ = false;
  bool finished_ = false;
  bool cancelled_ = false;
};

std::shared_ptr<CallTie> SessionCalls::tie(const asio::any_io_executor& executor) {
  auto call = std::make_shared<Call>(*this, executor);
  std::lock_guard guard(mutex_);
  if (closed_) return call;
  call->key_ = next_key_++;
  calls_.emplace(*call->key_, call);
  return call;
}

void SessionCalls::retire(std::uint64_t key) {
  std::lock_guard guard(mutex_);
  calls_.erase(key);
  last_end_ = std::chrono::steady_clock::now();
}

void SessionCalls::cancel_all() {
  std::vector<std::shared_ptr<Call>> running;
  {
    std::lock_guard guard(mutex_);
    closed_ = true;
    for (auto& [key, call] : calls_)
      running.push_back(call);
  }
  for (auto& call : running)
    call->cancel(call);
}

std::size_t SessionCalls::running() const {
  std::lock_guard guard(mutex_);
  return calls_.size();
}

std::chrono::steady_clock::time_point SessionCalls::last_end() const {
  std::lock_guard guard(mutex_);
  return last_end_;
}

}  // namespace quillbox::mcp
