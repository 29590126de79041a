#include "mcp/stdio/stdout_writer.h"

#include "errors/async_result.h"
#include "mcp/stdio/std_handles.h"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/append.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>

#include <deque>
#include <mutex>
#include <tuple>
#include <vector>

namespace quillbox::mcp {

namespace asio = boost::asio;

namespace {

// One write gathers at most this many waiting frames.
constexpr std::size_t gathered_frames = 64;

using Completion = asio::any_completion_handler<void(Result<void>)>;

struct Pending {
  std::string frame;
  Completion written;
  asio::any_io_executor executor;
};

struct DrainWaiter {
  asio::any_completion_handler<void()> drained;
  asio::any_io_executor executor;
};

}  // namespace

// Non-blocking: the open file is the client's pipe, which no one else writes (standard error
// does not share it). Its flags are put back once the last write has ended.
struct StdoutWriter::State : std::enable_shared_from_this<State> {
  std::shared_ptr<ReadGate> gate;
  std::optional<asio::posix::stream_descriptor> descriptor;
  int saved_flags = -1;
  std::mutex mutex;
  std::deque<Pending> queue;
  std::size_t front_written = 0;  // of the first queued frame
  bool writing = false;           // a sender or the reactor owns the handle's next write
  bool drained = false;           // frames given from now on are dropped
  std::vector<DrainWaiter> drain_waiters;

  ~State() {
    if (!descriptor) return;
    descriptor->release();
    restore_flags(stdout_handle, saved_flags);
  }

  // With the mutex held: one gathered write of the queue's head through the reactor.
  void write_queued() {
    std::vector<asio::const_buffer> buffers;
    for (std::size_t i = 0; i < queue.size() && i < gathered_frames; ++i) {
      const std::string_view frame = queue[i].frame;
      buffers.push_back(asio::buffer(frame.substr(i == 0 ? front_written : 0)));
    }
    descriptor->async_write_some(buffers, [self = shared_from_this()](auto error, auto n) {
      self->on_written(error ? Result<void>(fail(error.message())) : Result<void>(), n);
    });
  }

  void on_written(Result<void> written, std::size_t n) {
    std::vector<Pending> done;
    std::size_t paid = 0;
    {
      const std::lock_guard lock(mutex);
      front_written += n;
      while (!queue.empty() && (!written || front_written >= queue.front().frame.size())) {
        front_written = written ? front_written - queue.front().frame.size() : 0;
        paid += queue.front().frame.size();
        done.push_back(std::move(queue.front()));
        queue.pop_front();
      }
      writing = !queue.empty();
      if (writing) write_queued();
    }
    for (auto& pending : done) {
      asio::post(pending.executor, asio::append(std::move(pending.written), written));
    }
    gate->answers_written(paid);
    wake_drain_waiters();
  }

  void wake_drain_waiters() {
    std::vector<DrainWaiter> waiters;
    {
      const std::lock_guard lock(mutex);
      if (drain_waiters.empty() || writing || !queue.empty()) return;
      drained = true;
      waiters.swap(drain_waiters);
    }
    for (auto& waiter : waiters) {
      asio::post(waiter.executor, std::move(waiter.drained));
    }
  }
};

StdoutWriter::StdoutWriter(const asio::any_io_executor& executor, std::shared_ptr<ReadGate> gate)
    : state_(std::make_shared<State>()) {
  state_->gate = std::move(gate);
  if (!reactor_can_watch(stdout_handle)) return;
  state_->saved_flags = handle_flags(stdout_handle);
  state_->descriptor.emplace(executor, stdout_handle);
  state_->descriptor->non_blocking(true);
}

asio::awaitable<Result<void>> StdoutWriter::write(std::string frame) {
  bool reserved = false;
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->drained) co_return Result<void>();
    if (!state_->descriptor) {
      co_return write_stdout(frame);
    }
    if (!state_->writing && state_->queue.empty()) {
      const auto taken = write_stdout_now(frame);
      if (!taken) co_return fail(taken.error());
      const auto n = *taken;
      if (n == frame.size()) co_return Result<void>();
      frame.erase(0, n);
      // The rest goes first, before any frame queued from now on.
      state_->writing = reserved = true;
    }
  }
  co_return std::get<0>(co_await asio::async_initiate<decltype(as_result), void(Result<void>)>(
      [state = state_, reserved, frame = std::move(frame)](auto handler) mutable {
        auto executor = asio::prefer(asio::get_associated_executor(handler),
                                     asio::execution::outstanding_work.tracked);
        const std::lock_guard lock(state->mutex);
        state->gate->answers_waiting(frame.size());
        Pending pending{std::move(frame), std::move(handler), std::move(executor)};
        if (reserved) {
          state->queue.push_front(std::move(pending));
        } else {
          state->queue.push_back(std::move(pending));
        }
        if (reserved || !state->writing) {
          state->writing = true;
          state->write_queued();
        }
      },
      as_result));
}

asio::awaitable<void> StdoutWriter::drain() {
  co_await asio::async_initiate<decltype(as_result), void()>(
      [state = state_](auto handler) {
        auto executor = asio::prefer(asio::get_associated_executor(handler),
                                     asio::execution::outstanding_work.tracked);
        {
          const std::lock_guard lock(state->mutex);
          state->drain_waiters.push_back({std::move(handler), std::move(executor)});
        }
        state->wake_drain_waiters();
      },
      as_result);
}

}  // namespace quillbox::mcp
