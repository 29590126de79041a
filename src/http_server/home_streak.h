#pragma once
// When a connection should move to the executor its requests' work runs on. A session's
// requests are answered on the session's worker; one that arrives over a connection on another
// worker crosses threads twice, there and back. A connection whose answers come from one other
// worker `moves_after` times in a row has settled there, as a client that keeps one connection
// for its session has, and moves: its later requests reach their work without a hop. A connection
// that carries many sessions' requests (a reverse proxy's upstream) seldom sees one other worker
// that often in a row, so it stays, and does not go back and forth.

#include "http_server/handler.h"

#include <boost/asio/any_io_executor.hpp>

#include <cstddef>

namespace quillbox::http_server {

class HomeStreak {
 public:
  static constexpr std::size_t moves_after = 3;

  // For a connection on `own`.
  explicit HomeStreak(const boost::asio::any_io_executor& own);

  // Counts the answer whose work ran where `home` says; true when the connection should now
  // move to `home.executor`.
  bool moves(const WorkHome& home);

 private:
  // The execution context the connection runs on.
  const void* own_;
  // The execution context of the answers in a row so far; null when none is counted.
  const void* context_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace quillbox::http_server
