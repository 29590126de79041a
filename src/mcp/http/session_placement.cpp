/*
 * Counts the sessions seated on each worker and picks the worker for each new one. take chooses
 * under the mutex and returns a Seat holding a shared pointer back to the placement, so the
 * placement outlives every seat; destroying the seat calls give_back, which lowers that worker's
 * count. The placement must already be owned by a shared pointer, as create makes it, because take
 * calls shared_from_this.
 */
#include "mcp/http/session_placement.h"

#include <boost/asio/execution/context.hpp>
#include <boost/asio/query.hpp>

#include <algorithm>

namespace quillbox::mcp {

namespace asio = boost::asio;

namespace {

// A connection's executor may be a strand of a worker's, or the worker's own: both run on the
// worker whose context they share.
const void* context_of(const asio::any_io_executor& executor) {
  // Two executors on one execution context give the same address, so a strand compares equal to
  // the worker it runs on.
  return &asio::query(executor, asio::execution::context);
}

}  // namespace

SessionPlacement::Seat::Seat(std::shared_ptr<SessionPlacement> placement, std::size_t worker)
    : placement_(std::move(placement)), worker_(worker) {}

SessionPlacement::Seat::~Seat() { placement_->give_back(worker_); }

const asio::any_io_executor& SessionPlacement::Seat::executor() const {
  return placement_->workers_[worker_];
}

std::shared_ptr<SessionPlacement>
SessionPlacement::create(std::vector<asio::any_io_executor> workers) {
  return std::make_shared<SessionPlacement>(std::move(workers));
}

SessionPlacement::SessionPlacement(std::vector<asio::any_io_executor> workers)
    : workers_(std::move(workers)), seated_(workers_.size(), 0) {}

std::unique_ptr<SessionPlacement::Seat>
SessionPlacement::take(const asio::any_io_executor& asking) {
  std::size_t chosen = 0;
  {
    std::lock_guard guard(mutex_);
    // The first worker with the lowest count; counts {4, 10, 5} give worker 0, with fewest 4.
    chosen = static_cast<std::size_t>(std::min_element(seated_.begin(), seated_.end()) -
                                      seated_.begin());
    const auto fewest = seated_[chosen];
    const auto* here = context_of(asking);
    for (std::size_t i = 0; i < workers_.size(); ++i) {
      // The asking worker wins while its count is at most fewest + 1 + fewest / 8: with fewest 4
      // the bound is 5, so worker 2 at 5 is chosen; with fewest 16 it is 19. Should several
      // workers share the asking context, the last one within the bound wins.
      if (context_of(workers_[i]) == here && seated_[i] <= fewest + 1 + fewest / 8) chosen = i;
    }
    ++seated_[chosen];
  }
  return std::make_unique<Seat>(shared_from_this(), chosen);
}

std::vector<std::size_t> SessionPlacement::sessions() const {
  std::lock_guard guard(mutex_);
  return seated_;
}

void SessionPlacement::give_back(std::size_t worker) {
  std::lock_guard guard(mutex_);
  --seated_[worker];
}

}  // namespace quillbox::mcp
