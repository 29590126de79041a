#pragma once
// A connection's socket with one time limit at a time: when the limit passes, every operation
// pending on the socket is cancelled and `expired` tells that this is why it failed. The
// socket stays open, so a status can still be written after a read ran out of time.
//
// It is itself the stream that reads and writes go through: once the limit has passed, every
// further read or write fails at once. A limit that passes between two steps of a composed
// operation, when nothing is pending to cancel, still ends that operation.
//
// The socket is in non-blocking mode, so that `write_now` never waits.
//
// A connection sets a limit before nearly every read and write, so setting one costs no timer
// operation while the timer already waits for an earlier moment: the limit is only written
// down, and the timer, when it fires, waits again for the limit then in force. The timer is
// set anew only when a limit ends before the moment it waits for.

#include <boost/asio/append.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <memory>

namespace quillbox::http_server {

class TimedSocket {
 public:
  explicit TimedSocket(boost::asio::ip::tcp::socket socket);
  ~TimedSocket();
  TimedSocket(const TimedSocket&) = delete;
  TimedSocket& operator=(const TimedSocket&) = delete;

  boost::asio::ip::tcp::socket& socket() { return state_->socket; }

  using executor_type = boost::asio::ip::tcp::socket::executor_type;
  executor_type get_executor() { return state_->socket.get_executor(); }

  template <typename Buffers, typename Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [state = state_](auto handler, const Buffers& parts) {
          if (state->expired) return fail_at_once(*state, std::move(handler));
          state->socket.async_read_some(parts, std::move(handler));
        },
        token, buffers);
  }

  template <typename Buffers, typename Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [state = state_](auto handler, const Buffers& parts) {
          if (state->expired) return fail_at_once(*state, std::move(handler));
          state->socket.async_write_some(parts, std::move(handler));
        },
        token, buffers);
  }

  // Writes what the socket takes at once, without waiting, and gives how many bytes that was:
  // none once the limit has passed or when the write fails, which the asynchronous write of
  // the rest then meets in its turn.
  template <typename Buffers> std::size_t write_now(const Buffers& buffers) {
    if (state_->expired) return 0;
    boost::system::error_code ignored;
    return state_->socket.write_some(buffers, ignored);
  }

  // Replaces the limit in force by one that ends `limit` from now.
  void limit(std::chrono::steady_clock::duration limit);
  // No limit, while the connection waits for something other than its client.
  void unlimited();
  // True once the limit in force has passed.
  bool expired() const { return state_->expired; }

 private:
  using Clock = std::chrono::steady_clock;

  // Shared with the timer's handler, which may run after the connection has ended.
  struct State {
    explicit State(boost::asio::ip::tcp::socket socket);
    boost::asio::ip::tcp::socket socket;
    boost::asio::steady_timer timer;
    // When the limit in force ends; the clock's maximum for none.
    Clock::time_point deadline = Clock::time_point::max();
    // When the timer's pending wait ends; the clock's maximum when none is pending.
    Clock::time_point waiting_until = Clock::time_point::max();
    // Counts the waits, so that a handler of a wait replaced since can tell.
    std::uint64_t generation = 0;
    bool expired = false;
  };

  // Makes the timer wait until `until`, replacing the wait pending.
  static void wait_until(const std::shared_ptr<State>& state, Clock::time_point until);

  template <typename Handler> static void fail_at_once(State& state, Handler handler) {
    const auto executor =
        boost::asio::get_associated_executor(handler, state.socket.get_executor());
    boost::asio::post(executor,
                      boost::asio::append(std::move(handler), boost::asio::error::operation_aborted,
                                          std::size_t{0}));
  }

  std::shared_ptr<State> state_;
};

}  // namespace quillbox::http_server
