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

#include <array>
#include <deque>
#include <mutex>
#include <tuple>
#include <vector>

namespace quillbox::mcp {

namespace asio = boost::asio;

namespace {

using Completion = asio::any_completion_handler<void(Result<void>)>;

struct Pending {
  std::string frame;
  Completion written;
  // The sender's executor when it is not the writer's; a sender on the writer's own goes on
  // at once, on the writer's thread, when its frame is settled.
  asio::any_io_executor elsewhere;
  // Instead of `written`, for a frame given by try_write.
  StdoutWriter::OnSettled settled = nullptr;
};

void finish(Pending& pending, Result<void> written, ReadGate& gate) {
  if (pending.settled) {
    pending.settled(written, gate);
  } else if (!pending.elsewhere) {
    std::move(pending.written)(std::move(written));
  } else {
    asio::post(pending.elsewhere, asio::append(std::move(pending.written), std::move(written)));
  }
}

struct DrainWaiter {
  asio::any_completion_handler<void()> drained;
  asio::any_io_executor executor;
};

// The frames that writes finished, and those that a failed write ended, to be completed once
// the mutex is let go.
struct Settled {
  std::vector<Pending> written;
  std::vector<Pending> failed;
  std::string error;
  std::size_t paid = 0;
};

}  // namespace

// Non-blocking: the open file is the client's pipe, which no one else writes (standard error
// does not share it). Its flags are put back once the last write has ended.
struct StdoutWriter::State : std::enable_shared_from_this<State> {
  std::shared_ptr<ReadGate> gate;
  asio::any_io_executor executor;  // where queued frames are flushed
  std::optional<asio::posix::stream_descriptor> descriptor;
  int saved_flags = -1;
  std::mutex mutex;
  std::deque<Pending> queue;
  std::size_t front_written = 0;  // of the first queued frame
  bool writing = false;           // a sender or the reactor owns the handle's next write
  bool flush_posted = false;      // a flush of the queue is on its way
  bool drained = false;           // frames given from now on are dropped
  std::vector<DrainWaiter> drain_waiters;

  ~State() {
    if (!descriptor) return;
    descriptor->release();
    restore_flags(stdout_handle, saved_flags);
  }

  std::optional<Result<void>> write_at_once(std::string& frame, bool& reserved);
  void enqueue(Pending pending, bool reserved);

  // With the mutex held: nothing waits, nothing is being written.
  bool idle() const { return queue.empty() && !writing; }

  // With the mutex held: the queue's head as one gathered write, from where it was left.
  std::size_t head(std::array<std::string_view, max_write_parts>& parts) const {
    std::size_t count = 0;
    for (; count < queue.size() && count < parts.size(); ++count) {
      parts[count] = std::string_view(queue[count].frame).substr(count == 0 ? front_written : 0);
    }
    return count;
  }

  // With the mutex held: one gathered write of the queue's head through the reactor.
  void write_queued() {
    std::array<std::string_view, max_write_parts> parts;
    const auto count = head(parts);
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      buffers.push_back(asio::buffer(parts[i]));
    descriptor->async_write_some(
        buffers, [self = shared_from_this()](auto error, auto n) { self->on_written(error, n); });
  }

  // With the mutex held: takes the frames that `n` more bytes finished.
  void settle_written(Settled& settled, std::size_t n) {
    front_written += n;
    while (!queue.empty() && front_written >= queue.front().frame.size()) {
      front_written -= queue.front().frame.size();
      take_front(settled.written, settled);
    }
  }

  // With the mutex held: every queued frame fails with the write's error.
  void settle_failed(Settled& settled, std::string error) {
    settled.error = std::move(error);
    front_written = 0;
    while (!queue.empty())
      take_front(settled.failed, settled);
  }

  void take_front(std::vector<Pending>& into, Settled& settled) {
    settled.paid += queue.front().frame.size();
    into.push_back(std::move(queue.front()));
    queue.pop_front();
  }

  // Without the mutex, on the writer's executor: the settled frames' senders go on.
  void complete(Settled settled) {
    for (auto& pending : settled.written)
      finish(pending, Result<void>(), *gate);
    for (auto& pending : settled.failed)
      finish(pending, fail(settled.error), *gate);
    if (settled.paid > 0) gate->answers_written(settled.paid);
    wake_drain_waiters();
  }

  void on_written(const boost::system::error_code& error, std::size_t n) {
    Settled settled;
    {
      const std::lock_guard lock(mutex);
      if (error) {
        settle_failed(settled, error.message());
      } else {
        settle_written(settled, n);
      }
      writing = !queue.empty();
      if (writing) write_queued();
    }
    complete(std::move(settled));
  }

  // The frames queued since the last flush, in as few writes as the handle takes at once; the
  // rest is left to the reactor, as the handle drains.
  void flush() {
    Settled settled;
    {
      const std::lock_guard lock(mutex);
      flush_posted = false;
      while (!queue.empty() && !writing) {
        std::array<std::string_view, max_write_parts> parts;
        const auto count = head(parts);
        std::size_t gathered = 0;
        for (std::size_t i = 0; i < count; ++i)
          gathered += parts[i].size();
        const auto taken = write_stdout_now(std::span(parts.data(), count));
        if (!taken) {
          settle_failed(settled, taken.error());
          break;
        }
        settle_written(settled, *taken);
        // What the handle did not take now waits for it to drain.
        writing = *taken < gathered;
      }
      if (writing) write_queued();
    }
    complete(std::move(settled));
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
  state_->executor = executor;
  if (!reactor_can_watch(stdout_handle)) return;
  state_->saved_flags = handle_flags(stdout_handle);
  state_->descriptor.emplace(executor, stdout_handle);
  state_->descriptor->non_blocking(true);
}

// With the mutex held: the frame's result when it is settled without the queue, or nullopt
// when it goes into the queue: then `reserved` when what the handle did not take of it, now
// left in `frame`, goes before any frame queued from now on.
std::optional<Result<void>> StdoutWriter::State::write_at_once(std::string& frame, bool& reserved) {
  if (drained) return Result<void>();
  if (!descriptor) return write_stdout(frame);
  // No other answer can join this one in a write: it leaves at once.
  if (!idle() || gate->calls_running() > 1) return std::nullopt;
  const std::array<std::string_view, 1> parts{frame};
  const auto taken = write_stdout_now(parts);
  if (!taken) return Result<void>(fail(taken.error()));
  if (*taken == frame.size()) return Result<void>();
  frame.erase(0, *taken);
  writing = reserved = true;
  return std::nullopt;
}

// With the mutex held: the frame waits its turn, its bytes counted by the read gate.
void StdoutWriter::State::enqueue(Pending pending, bool reserved) {
  gate->answers_waiting(pending.frame.size());
  if (reserved) {
    queue.push_front(std::move(pending));
    write_queued();
    return;
  }
  queue.push_back(std::move(pending));
  // Answers handed over in the same round of the executor leave in one write.
  if (writing || flush_posted) return;
  flush_posted = true;
  asio::post(executor, [self = shared_from_this()] { self->flush(); });
}

asio::awaitable<Result<void>> StdoutWriter::write(std::string frame) {
  bool reserved = false;
  {
    const std::lock_guard lock(state_->mutex);
    if (auto at_once = state_->write_at_once(frame, reserved)) co_return std::move(*at_once);
  }
  co_return std::get<0>(co_await asio::async_initiate<decltype(as_result), void(Result<void>)>(
      [state = state_, reserved, frame = std::move(frame)](auto handler) mutable {
        auto sender = asio::get_associated_executor(handler);
        asio::any_io_executor elsewhere;
        if (sender != state->executor) {
          elsewhere = asio::prefer(std::move(sender), asio::execution::outstanding_work.tracked);
        }
        const std::lock_guard lock(state->mutex);
        state->enqueue({std::move(frame), std::move(handler), std::move(elsewhere)}, reserved);
      },
      as_result));
}

// The same steps as write's, under one hold of the mutex: no frame can come between the look
// and the queue, as none can while write's sender is suspended with the handle reserved.
void StdoutWriter::try_write(std::string frame, OnSettled settled) {
  std::optional<Result<void>> at_once;
  {
    const std::lock_guard lock(state_->mutex);
    bool reserved = false;
    at_once = state_->write_at_once(frame, reserved);
    if (!at_once) {
      state_->enqueue({std::move(frame), Completion(), asio::any_io_executor(), settled}, reserved);
      return;
    }
  }
  settled(*at_once, *state_->gate);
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
