#include "mcp/http/session_calls.h"

#include "errors/async_result.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include <vector>

namespace quillbox::mcp {

namespace asio = boost::asio;

// The flags are read and written on the session's executor only, where the call itself runs,
// so that the signal is never emitted while the call is being set up or after it ended.
struct SessionCalls::Call {
  explicit Call(asio::any_io_executor executor) : executor(std::move(executor)) {}

  asio::any_io_executor executor;
  asio::cancellation_signal signal;
  bool started = false;
  bool finished = false;
  bool cancelled = false;
};

namespace {

// Marks the call finished however it ends, by its outcome or by the exception of its
// cancellation.
struct FinishOnExit {
  SessionCalls::Call& call;
  ~FinishOnExit() { call.finished = true; }
};

asio::awaitable<std::optional<Outcome>> guarded(std::shared_ptr<SessionCalls::Call> call,
                                                asio::awaitable<Outcome> work) {
  call->started = true;
  const FinishOnExit finish{*call};
  if (call->cancelled) co_return std::nullopt;
  co_return co_await std::move(work);
}

}  // namespace

asio::awaitable<std::optional<Outcome>> SessionCalls::run(asio::awaitable<Outcome> work) {
  auto call = std::make_shared<Call>(co_await asio::this_coro::executor);
  const auto key = admit(call);
  if (!key) co_return std::nullopt;
  auto [failure, outcome] =
      co_await asio::co_spawn(call->executor, guarded(call, std::move(work)),
                              asio::bind_cancellation_slot(call->signal.slot(), as_result));
  retire(*key);
  if (failure) co_return std::nullopt;
  co_return outcome;
}

std::optional<std::uint64_t> SessionCalls::admit(const std::shared_ptr<Call>& call) {
  std::lock_guard guard(mutex_);
  if (closed_) return std::nullopt;
  const auto key = next_key_++;
  calls_.emplace(key, call);
  return key;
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
  for (auto& call : running) {
    asio::post(call->executor, [call] {
      call->cancelled = true;
      if (call->started && !call->finished) call->signal.emit(asio::cancellation_type::terminal);
    });
  }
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
