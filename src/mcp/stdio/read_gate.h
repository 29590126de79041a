#pragma once
// Back-pressure for standard input: the next line is not read while more answers wait to be
// written than a client that reads would ever leave, or while too many calls run. Nothing is
// dropped: reading resumes as answers leave and calls end. Safe to use from any thread; only
// one reader waits at a time.

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <mutex>
#include <optional>

namespace quillbox::mcp {

// Reading stops while the answers not yet written exceed this many bytes...
inline constexpr std::size_t max_unwritten_bytes = std::size_t{16} << 20;
// ... or while this many calls are running.
inline constexpr std::size_t max_running_calls = 1024;

class ReadGate {
 public:
  void call_started();
  void call_finished();
  void answers_waiting(std::size_t bytes);
  void answers_written(std::size_t bytes);

  // The calls started and not yet finished.
  std::size_t calls_running();
  // Whether reading may go on now, for a reader that need not wait when it may.
  bool is_open();

  // Completes once reading may go on.
  boost::asio::awaitable<void> wait_open();

 private:
  bool open() const;
  void wake_if_open(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::size_t running_ = 0;
  std::size_t unwritten_ = 0;
  std::optional<boost::asio::any_completion_handler<void()>> waiter_;
  boost::asio::any_io_executor waiter_executor_;
};

}  // namespace quillbox::mcp
