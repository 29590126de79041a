#include "mcp/stdio/stdin_reader.h"

#include "errors/async_result.h"
#include "mcp/stdio/std_handles.h"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/append.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>

namespace quillbox::mcp {

namespace asio = boost::asio;

// Non-blocking: the open file is the client's pipe, which no one else reads. Its flags are
// put back when reading ends, so a description shared after all is left as it was found.
struct StdinReader::Watched {
  int saved_flags;
  WithDefaultToken<asio::posix::stream_descriptor> descriptor;

  explicit Watched(const asio::any_io_executor& executor)
      : saved_flags(handle_flags(stdin_handle)), descriptor(executor, stdin_handle) {
    descriptor.non_blocking(true);
  }
  ~Watched() {
    descriptor.release();
    restore_flags(stdin_handle, saved_flags);
  }

  // What is there already is taken at once, without a round through the reactor; an empty
  // pipe is then only watched, so that it costs one read that finds nothing, not two.
  asio::awaitable<std::size_t> read_some(char* data, std::size_t size) {
    for (;;) {
      if (const auto n = read_stdin_now(data, size)) co_return *n;
      auto [error] = co_await descriptor.async_wait(asio::posix::descriptor_base::wait_read);
      if (error) co_return 0;
    }
  }
};

struct StdinReader::Threaded {
  using Completion = asio::any_completion_handler<void(std::size_t)>;

  std::mutex mutex;
  std::condition_variable asked;
  char* data = nullptr;
  std::size_t size = 0;
  std::optional<Completion> handler;
  asio::any_io_executor executor;

  // The thread's whole life: one blocking read per request, until the input ends.
  void read_all() {
    for (std::size_t n = 1; n > 0;) {
      std::unique_lock lock(mutex);
      asked.wait(lock, [this] { return handler.has_value(); });
      n = read_stdin(data, size);
      auto done = std::move(*handler);
      handler.reset();
      lock.unlock();
      asio::post(executor, asio::append(std::move(done), n));
    }
  }

  asio::awaitable<std::size_t> read_some(char* into, std::size_t bytes) {
    co_return std::get<0>(co_await asio::async_initiate<decltype(as_result), void(std::size_t)>(
        [this, into, bytes](auto completion) {
          const std::lock_guard lock(mutex);
          executor = asio::prefer(asio::get_associated_executor(completion),
                                  asio::execution::outstanding_work.tracked);
          data = into;
          size = bytes;
          handler.emplace(std::move(completion));
          asked.notify_one();
        },
        as_result));
  }
};

StdinReader::StdinReader(const asio::any_io_executor& executor) {
  if (reactor_can_watch(stdin_handle)) {
    watched_ = std::make_unique<Watched>(executor);
    return;
  }
  threaded_ = std::make_shared<Threaded>();
  // The thread may sit in a read that only the end of input ends, so it is never waited for:
  // it owns its share of the state and ends with the process.
  std::thread([state = threaded_] { state->read_all(); }).detach();
}

StdinReader::~StdinReader() = default;

asio::awaitable<std::size_t> StdinReader::read_some(char* data, std::size_t size) {
  if (watched_) co_return co_await watched_->read_some(data, size);
  co_return co_await threaded_->read_some(data, size);
}

}  // namespace quillbox::mcp
