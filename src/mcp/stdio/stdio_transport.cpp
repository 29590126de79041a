#include "mcp/stdio/stdio_transport.h"

#include "mcp/stdio/line_framer.h"
#include "mcp/stdio/std_handles.h"
#include "mcp/stdio/stdout_write_now.h"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/append.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quillbox::mcp {

namespace asio = boost::asio;

namespace {

// The reader stops reading while this much input waits for the session: a client that
// writes faster than the session takes its lines must not fill our memory.
constexpr std::size_t read_ahead_bytes = std::size_t{1} << 20;

// Waiting frames are joined into writes of up to this size; a larger frame goes out alone.
constexpr std::size_t joined_write_bytes = std::size_t{64} << 10;

// Completes a line wait, or a frame write with its error text.
using Completion = asio::any_completion_handler<void(std::optional<std::string>)>;

template <typename Handler> asio::any_io_executor tracked_executor(const Handler& handler) {
  return asio::prefer(asio::get_associated_executor(handler),
                      asio::execution::outstanding_work.tracked);
}

}  // namespace

struct StdioTransport::Input {
  std::mutex mutex;
  std::condition_variable drained;  // the reader waits here while the queue is full
  std::deque<std::string> lines;
  std::size_t queued_bytes = 0;
  bool ended = false;
  std::optional<Completion> waiter;
  asio::any_io_executor waiter_executor;

  bool ready() const { return !lines.empty() || ended; }

  // With the mutex held and ready(): the next line, or nullopt once input has ended.
  std::optional<std::string> take() {
    if (lines.empty()) return std::nullopt;
    std::string line = std::move(lines.front());
    lines.pop_front();
    const bool was_full = queued_bytes >= read_ahead_bytes;
    queued_bytes -= line.size();
    if (was_full && queued_bytes < read_ahead_bytes) drained.notify_one();
    return line;
  }

  // Queues the lines and hands the first one to a waiting receive.
  void deliver(std::vector<std::string> complete, bool input_ended) {
    std::optional<Completion> handler;
    asio::any_io_executor executor;
    std::optional<std::string> line;
    {
      const std::lock_guard lock(mutex);
      for (auto& each : complete) {
        queued_bytes += each.size();
        lines.push_back(std::move(each));
      }
      ended = input_ended;
      if (!waiter || !ready()) return;
      handler = std::exchange(waiter, std::nullopt);
      executor = std::move(waiter_executor);
      line = take();
    }
    asio::post(executor, asio::append(std::move(*handler), std::move(line)));
  }

  // The reader thread's whole life: standard input split into lines until it ends.
  void read_all() {
    LineFramer framer;
    std::array<char, 8192> chunk{};
    for (;;) {
      {
        std::unique_lock lock(mutex);
        drained.wait(lock, [this] { return queued_bytes < read_ahead_bytes; });
      }
      const auto n = read_stdin(chunk.data(), chunk.size());
      std::vector<std::string> complete;
      if (n == 0) {
        if (auto rest = framer.finish()) complete.push_back(std::move(*rest));
        deliver(std::move(complete), true);
        return;
      }
      framer.feed({chunk.data(), n});
      while (auto line = framer.next_line())
        complete.push_back(std::move(*line));
      if (!complete.empty()) deliver(std::move(complete), false);
    }
  }
};

struct StdioTransport::Output {
  struct Pending {
    std::string frame;
    Completion written;
    asio::any_io_executor executor;
  };

  std::mutex mutex;
  std::condition_variable filled;
  std::vector<Pending> queue;
  bool stopping = false;
  // The writer thread is writing a batch, outside the lock.
  bool writing = false;
  // A frame went out in part at once; its rest is on its way to the front of the queue.
  bool rest_pending = false;
  // Standard output takes writes that never wait.
  bool writes_now = true;
  std::thread thread;

  // Writes the frame from the sender's own thread when nothing is ahead of it and the
  // handle takes it without waiting. Gives the send's result once the frame is settled;
  // otherwise what is left of the frame goes to the writer, `front` when it has begun.
  std::optional<Result<void>> write_now(std::string& frame, bool& front) {
    const std::lock_guard lock(mutex);
    if (!writes_now || writing || rest_pending || !queue.empty()) return std::nullopt;
    auto result = write_stdout_now(frame);
    if (result.failure) return fail(std::move(*result.failure));
    if (result.unsupported) writes_now = false;
    if (result.written == frame.size()) return Result<void>();
    front = result.written > 0;
    rest_pending = front;
    frame.erase(0, result.written);
    return std::nullopt;
  }

  static std::optional<std::string> write_batch(const std::vector<Pending>& batch) {
    std::string joined;
    for (const auto& pending : batch) {
      if (!joined.empty() && joined.size() + pending.frame.size() > joined_write_bytes) {
        if (auto failure = write_stdout(joined)) return failure;
        joined.clear();
      }
      if (pending.frame.size() > joined_write_bytes) {
        if (auto failure = write_stdout(pending.frame)) return failure;
      } else {
        joined += pending.frame;
      }
    }
    return joined.empty() ? std::nullopt : write_stdout(joined);
  }

  // One hand-over to the runtime for the whole batch; each sender resumes on its own executor.
  static void complete(std::vector<Pending> batch, std::optional<std::string> failure) {
    auto executor = batch.front().executor;
    asio::post(executor, [batch = std::move(batch), failure = std::move(failure)]() mutable {
      for (auto& pending : batch) {
        asio::dispatch(pending.executor, asio::append(std::move(pending.written), failure));
      }
    });
  }

  // The writer thread's whole life: every queued frame written, in order, until stopped.
  void write_all() {
    for (;;) {
      std::vector<Pending> batch;
      {
        std::unique_lock lock(mutex);
        filled.wait(lock, [this] { return (!queue.empty() && !rest_pending) || stopping; });
        if (queue.empty()) return;
        batch.swap(queue);
        writing = true;
      }
      auto failure = write_batch(batch);
      {
        const std::lock_guard lock(mutex);
        writing = false;
      }
      complete(std::move(batch), std::move(failure));
    }
  }
};

StdioTransport::StdioTransport()
    : input_(std::make_shared<Input>()), output_(std::make_shared<Output>()) {
  // The reader may sit in a blocking read that only the end of input ends, so it is never
  // waited for: it owns its share of the state and ends with the process.
  std::thread([input = input_] { input->read_all(); }).detach();
  output_->thread = std::thread([output = output_.get()] { output->write_all(); });
}

StdioTransport::~StdioTransport() {
  {
    const std::lock_guard lock(output_->mutex);
    output_->stopping = true;
  }
  output_->filled.notify_one();
  output_->thread.join();
}

asio::awaitable<std::optional<std::string>> StdioTransport::receive() {
  {
    const std::lock_guard lock(input_->mutex);
    if (input_->ready()) co_return input_->take();
  }
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable),
                                          void(std::optional<std::string>)>(
      [input = input_](auto handler) {
        auto executor = tracked_executor(handler);
        std::unique_lock lock(input->mutex);
        // A line arrived between the first look and now: take it, but resume through the
        // executor.
        if (input->ready()) {
          auto line = input->take();
          lock.unlock();
          asio::post(executor, asio::append(std::move(handler), std::move(line)));
          return;
        }
        input->waiter.emplace(std::move(handler));
        input->waiter_executor = std::move(executor);
      },
      asio::use_awaitable);
}

asio::awaitable<Result<void>> StdioTransport::send(RequestId, std::string frame) {
  frame += '\n';
  bool front = false;
  if (auto settled = output_->write_now(frame, front)) co_return std::move(*settled);
  auto failure = co_await asio::async_initiate<decltype(asio::use_awaitable),
                                               void(std::optional<std::string>)>(
      [output = output_, frame = std::move(frame), front](auto handler) mutable {
        auto executor = tracked_executor(handler);
        // All under the lock: once the frame is queued, it may be written and its sender
        // resumed, and this initiation destroyed with the sender's frame.
        const std::lock_guard lock(output->mutex);
        Output::Pending pending{std::move(frame), std::move(handler), std::move(executor)};
        if (front) {
          output->queue.insert(output->queue.begin(), std::move(pending));
          output->rest_pending = false;
        } else {
          output->queue.push_back(std::move(pending));
        }
        output->filled.notify_one();
      },
      asio::use_awaitable);
  if (failure) co_return fail(std::move(*failure));
  co_return Result<void>();
}

// Frames already handed to the writer still go out; the process closes the handles at exit.
void StdioTransport::close() {}

}  // namespace quillbox::mcp
