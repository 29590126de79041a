#include "mcp/http/frame_queue.h"

#include "errors/async_result.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include <utility>

namespace quillbox::mcp {
namespace {

namespace asio = boost::asio;

template <typename Handler>
void resume_later(const asio::any_io_executor& executor, Handler handler, FrameQueue::Wake wake) {
  asio::post(executor, [resume = std::move(handler), wake = std::move(wake)]() mutable {
    std::move(resume)(std::move(wake));
  });
}

}  // namespace

bool FrameQueue::push(std::string frame) {
  std::unique_lock guard(mutex_);
  if (closed_) return false;
  if (!waiter_) {
    frames_.push_back(std::move(frame));
    return true;
  }
  auto waiter = std::move(*waiter_);
  waiter_.reset();
  guard.unlock();
  // On the stream's own thread, the stream writes the frame then and there: it spares the frame a
  // trip through the worker's queue.
  asio::dispatch(waiter.executor, [resume = std::move(waiter.resume),
                                   wake = Wake{Wake::Why::frame, std::move(frame)}]() mutable {
    std::move(resume)(std::move(wake));
  });
  return true;
}

std::optional<std::string> FrameQueue::try_pop() {
  std::lock_guard guard(mutex_);
  if (closed_ || frames_.empty()) return std::nullopt;
  auto frame = std::move(frames_.front());
  frames_.erase(frames_.begin());
  return frame;
}

asio::awaitable<std::tuple<FrameQueue::Wake>> FrameQueue::wait(asio::steady_timer& timer) {
  return asio::async_initiate<decltype(as_result), void(Wake)>(
      [this, &timer](auto handler) {
        asio::any_io_executor executor = asio::get_associated_executor(handler);
        std::unique_lock guard(mutex_);
        if (closed_ || !frames_.empty()) {
          Wake wake{Wake::Why::closed, {}};
          if (!closed_) {
            wake = Wake{Wake::Why::frame, std::move(frames_.front())};
            frames_.erase(frames_.begin());
          }
          guard.unlock();
          resume_later(executor, std::move(handler), std::move(wake));
          return;
        }
        const auto generation = ++generation_;
        waiter_.emplace(Waiter{generation, std::move(executor), std::move(handler)});
        guard.unlock();
        // The timer's wake goes only to the wait that armed it: a later wait has a later
        // generation.
        timer.async_wait([self = shared_from_this(), generation](boost::system::error_code error) {
          if (error) return;
          if (auto waiter = self->take_waiter(generation)) {
            resume_later(waiter->executor, std::move(waiter->resume), Wake{Wake::Why::timer, {}});
          }
        });
      },
      as_result);
}

std::optional<FrameQueue::Waiter> FrameQueue::take_waiter(std::uint64_t generation) {
  std::lock_guard guard(mutex_);
  if (!waiter_ || waiter_->generation != generation) return std::nullopt;
  auto waiter = std::move(waiter_);
  waiter_.reset();
  return waiter;
}

void FrameQueue::close() {
  std::optional<Waiter> waiter;
  {
    std::lock_guard guard(mutex_);
    closed_ = true;
    frames_.clear();
    waiter.swap(waiter_);
  }
  if (waiter)
    resume_later(waiter->executor, std::move(waiter->resume), Wake{Wake::Why::closed, {}});
}

}  // namespace quillbox::mcp
