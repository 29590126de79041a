#include "http_server/timed_socket.h"

namespace quillbox::http_server {

namespace asio = boost::asio;

TimedSocket::State::State(asio::ip::tcp::socket socket)
    : socket(std::move(socket)), timer(this->socket.get_executor()) {}

TimedSocket::TimedSocket(asio::ip::tcp::socket socket)
    : state_(std::make_shared<State>(std::move(socket))) {}

TimedSocket::~TimedSocket() { state_->timer.cancel(); }

void TimedSocket::limit(std::chrono::steady_clock::duration limit) {
  // A handler of an earlier limit that has already fired sees a newer generation and leaves
  // the socket alone.
  const auto generation = ++state_->generation;
  state_->expired = false;
  state_->timer.expires_after(limit);
  state_->timer.async_wait(
      [weak = std::weak_ptr<State>(state_), generation](boost::system::error_code error) {
        const auto state = weak.lock();
        if (error || !state || state->generation != generation) return;
        state->expired = true;
        boost::system::error_code ignored;
        state->socket.cancel(ignored);
      });
}

void TimedSocket::unlimited() {
  ++state_->generation;
  state_->expired = false;
  state_->timer.cancel();
}

}  // namespace quillbox::http_server
