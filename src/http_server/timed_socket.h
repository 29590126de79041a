#pragma once
// A connection's socket with one time limit at a time: when the limit passes, every operation
// pending on the socket is cancelled and `expired` tells that this is why it failed. The
// socket stays open, so a status can still be written after a read ran out of time.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <memory>

namespace quillbox {

class TimedSocket {
 public:
  explicit TimedSocket(boost::asio::ip::tcp::socket socket);
  ~TimedSocket();
  TimedSocket(const TimedSocket&) = delete;
  TimedSocket& operator=(const TimedSocket&) = delete;

  boost::asio::ip::tcp::socket& socket() { return state_->socket; }

  // Replaces the limit in force by one that ends `limit` from now.
  void limit(std::chrono::steady_clock::duration limit);
  // No limit, while the connection waits for something other than its client.
  void unlimited();
  // True once the limit in force has passed.
  bool expired() const { return state_->expired; }

 private:
  // Shared with the timer's handler, which may run after the connection has ended.
  struct State {
    explicit State(boost::asio::ip::tcp::socket socket);
    boost::asio::ip::tcp::socket socket;
    boost::asio::steady_timer timer;
    std::uint64_t generation = 0;
    bool expired = false;
  };

  std::shared_ptr<State> state_;
};

}  // namespace quillbox
