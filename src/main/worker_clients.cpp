/*
 * Hands out one lazily built, cached client per worker executor. Any other executor gets a new
 * client on every call.
 */
#include "main/worker_clients.h"

namespace quillbox::program {

namespace asio = boost::asio;

WorkerClients::WorkerClients(std::vector<asio::any_io_executor> workers,
                             http_client::ClientOptions options)
    : workers_(std::move(workers)), options_(std::move(options)), clients_(workers_.size()) {}

Result<std::shared_ptr<http_client::Client>>
WorkerClients::client_for(const asio::any_io_executor& executor) {
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    if (workers_[i] != executor) continue;
    // The lock is taken only once a worker matches, so the build and the cache fill happen
    // atomically per slot.
    std::lock_guard guard(mutex_);
    if (!clients_[i]) {
      auto built = http_client::Client::create(executor, options_);
      // A failed build leaves the slot empty, so the next session tries again.
      if (!built) return built;
      clients_[i] = std::move(*built);
    }
    return clients_[i];
  }
  // Not cached: e.g. two sessions on two strands get two clients.
  return http_client::Client::create(executor, options_);
}

}  // namespace quillbox::program
