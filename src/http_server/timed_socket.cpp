/*
 * Keeps one deadline per socket and one timer that wakes for it: when the timer fires, its handler
 * waits again if the deadline has moved later, or marks the state expired and cancels the socket's
 * pending operations.
 */
#include "http_server/timed_socket.h"

namespace quillbox::http_server {

namespace asio = boost::asio;

TimedSocket::State::State(asio::ip::tcp::socket socket)
    : socket(std::move(socket)), timer(this->socket.get_executor()) {
  boost::system::error_code ignored;
  this->socket.non_blocking(true, ignored);
}

TimedSocket::TimedSocket(asio::ip::tcp::socket socket)
    : state_(std::make_shared<State>(std::move(socket))) {}

TimedSocket::~TimedSocket() { state_->timer.cancel(); }

void TimedSocket::limit(std::chrono::steady_clock::duration limit) {
  state_->expired = false;
  state_->deadline = Clock::now() + limit;
  // With the timer waiting until now+30s, limit(5s) gives now+5s and re-arms it, while limit(60s)
  // only records the deadline, which the handler at now+30s then waits for.
  if (state_->deadline < state_->waiting_until) wait_until(state_, state_->deadline);
}

void TimedSocket::unlimited() {
  state_->expired = false;
  state_->deadline = Clock::time_point::max();
}

void TimedSocket::wait_until(const std::shared_ptr<State>& state, Clock::time_point until) {
  // A handler of a wait replaced since sees a newer generation and leaves the socket alone.
  const auto generation = ++state->generation;
  state->waiting_until = until;
  state->timer.expires_at(until);
  state->timer.async_wait(
      [weak = std::weak_ptr<State>(state), generation](boost::system::error_code error) {
        const auto state = weak.lock();
        if (error || !state || state->generation != generation) return;
        state->waiting_until = Clock::time_point::max();
        // The limit was lifted by unlimited since this wait began; the timer stays idle until the
        // next limit, whose deadline then falls below the maximum in waiting_until.
        if (state->deadline == Clock::time_point::max()) return;
        if (Clock::now() < state->deadline) return wait_until(state, state->deadline);
        state->expired = true;
        boost::system::error_code ignored;
        state->socket.cancel(ignored);
      });
}

}  // namespace quillbox::http_server
