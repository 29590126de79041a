#include "tools/exchange_placement.h"

#include <boost/asio/post.hpp>

namespace quillbox::tools {

ExchangePlacement::ExchangePlacement(std::vector<ExchangeWorker> workers)
    : workers_(std::move(workers)) {}

ExchangePlacement::~ExchangePlacement() {
  // Each client is let go on its own worker, where its pool's timer and connections run, and
  // not on the thread that happens to drop the session last. A worker already stopped drops
  // it with its queue.
  for (auto& worker : workers_)
    boost::asio::post(worker.executor, [client = std::move(worker.client)] {});
}

const ExchangeWorker* ExchangePlacement::place() {
  if (workers_.empty() || in_flight_.load() == 0) return nullptr;
  return &workers_[next_.fetch_add(1) % workers_.size()];
}

}  // namespace quillbox::tools
