/*
 * Keeps a client's idle connections in a vector ordered oldest first, guarded by one mutex that
 * `take`, `put` and the expiry timer all share. `put` appends a connection stamped with the time
 * it went idle and arms the timer for the oldest one, `take` searches from the newest end, and
 * `expire` cuts off the expired prefix before re-arming. A PoolService per execution context
 * records each pool made by `create`, so the context's shutdown can empty those pools first.
 */
#include "http_client/connection_pool.h"

#include <boost/asio/execution/context.hpp>
#include <boost/asio/query.hpp>

#include <algorithm>
#include <unordered_set>

namespace asio = boost::asio;

namespace quillbox::http_client::detail {

// Lets the pools of an io_context let go of their sockets and timers when the context is
// destroyed before them.
class PoolService : public asio::execution_context::service {
 public:
  using key_type = PoolService;
  inline static asio::execution_context::id id;

  explicit PoolService(asio::execution_context& context) : service(context) {}

  void add(ConnectionPool* pool) {
    const std::lock_guard lock(mutex_);
    pools_.insert(pool);
  }
  // False once the service has shut down.
  bool remove(ConnectionPool* pool) {
    const std::lock_guard lock(mutex_);
    pools_.erase(pool);
    return !shut_down_;
  }

 private:
  // Runs when the execution context shuts down, and marks the service so that pools destroyed
  // later skip their own shutdown.
  void shutdown() override {
    const std::lock_guard lock(mutex_);
    shut_down_ = true;
    for (auto* pool : pools_)
      pool->shutdown();
    pools_.clear();
  }

  std::mutex mutex_;
  std::unordered_set<ConnectionPool*> pools_;
  bool shut_down_ = false;
};

std::shared_ptr<ConnectionPool> ConnectionPool::create(const asio::any_io_executor& executor) {
  auto pool = std::make_shared<ConnectionPool>(executor);
  // One service per execution context, made on first use; each pool made on an executor of that
  // context registers with it.
  auto& service = asio::use_service<PoolService>(asio::query(executor, asio::execution::context));
  service.add(pool.get());
  pool->service_ = &service;
  return pool;
}

ConnectionPool::ConnectionPool(const asio::any_io_executor& executor) : executor_(executor) {}

ConnectionPool::~ConnectionPool() {
  // The service has already emptied this pool. A pool not made by `create` has no service and
  // shuts itself down.
  if (service_ && !service_->remove(this)) return;
  shutdown();
}

std::shared_ptr<Connection> ConnectionPool::take(std::string_view key) {
  // Declared before the lock, so the connections found unusable are destroyed only after the mutex
  // is released.
  std::vector<std::shared_ptr<Connection>> dropped;
  const std::lock_guard lock(mutex_);
  // Walks back from the newest, so the most recently used connection is taken first; every match
  // passed on the way is removed.
  for (auto i = idle_.size(); i-- > 0;) {
    if (idle_[i]->pool_key() != key) continue;
    auto connection = std::move(idle_[i]);
    idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(i));
    if (connection->is_reusable()) return connection;
    dropped.push_back(std::move(connection));
  }
  return nullptr;
}

void ConnectionPool::put(std::shared_ptr<Connection> connection) {
  // Stamped before it is appended, which keeps the vector oldest first for `expire` and
  // `arm_timer`.
  connection->idle_since = std::chrono::steady_clock::now();
  connection->drop_answer();
  // An idle connection keeps a small read buffer and request head for its next exchange, which
  // need not allocate them again, but hands back larger ones: most clients keep an idle
  // connection for a long while.
  if (connection->buffer.capacity() > idle_buffer_limit) connection->buffer.shrink_to_fit();
  if (connection->request_head.capacity() > idle_buffer_limit) {
    connection->request_head = std::string();
  }
  const std::lock_guard lock(mutex_);
  if (shut_down_) return;
  idle_.push_back(std::move(connection));
  if (!timer_armed_) arm_timer();
}

void ConnectionPool::arm_timer() {
  if (!timer_) timer_.emplace(executor_);
  timer_armed_ = true;
  timer_->expires_at(idle_.front()->idle_since + pool_idle_limit);
  // A weak pointer, so a waiting timer does not keep the pool alive; a cancelled wait ends with an
  // error and does nothing.
  timer_->async_wait([weak = weak_from_this()](boost::system::error_code error) {
    if (error) return;
    if (auto pool = weak.lock()) pool->expire();
  });
}

void ConnectionPool::expire() {
  std::vector<std::shared_ptr<Connection>> expired;
  const std::lock_guard lock(mutex_);
  timer_armed_ = false;
  if (shut_down_) return;
  const auto now = std::chrono::steady_clock::now();
  // Example: connections idle since 0 s and 30 s, timer fires at 90 s: the first expires, the
  // second is kept, and the timer is re-armed for 120 s.
  const auto first_kept = std::find_if(idle_.begin(), idle_.end(), [now](const auto& connection) {
    return connection->idle_since + pool_idle_limit > now;
  });
  expired.assign(std::make_move_iterator(idle_.begin()), std::make_move_iterator(first_kept));
  idle_.erase(idle_.begin(), first_kept);
  if (idle_.empty()) {
    timer_.reset();
  } else {
    arm_timer();
  }
}

void ConnectionPool::shutdown() {
  const std::lock_guard lock(mutex_);
  shut_down_ = true;
  idle_.clear();
  timer_.reset();
  timer_armed_ = false;
}

}  // namespace quillbox::http_client::detail
