/*
 * Drives libcurl's multi interface from Asio. create builds a multi handle whose socket and timer
 * callbacks lead back into the core, and registers the core with a per-context service so that
 * destroying the io_context calls shutdown. Callers on any thread use wait, cancel and abandon,
 * and each of these posts to the strand. On the strand, start adds an easy handle to the multi,
 * and stop removes it, records the result and completes any pending waiter. Socket readiness and
 * curl's deadline arrive as Asio waits that call curl_multi_socket_action, and collect_finished
 * then stops every transfer that curl reports as done.
 */
#include "gateway/client_core.h"

#include "gateway/socket_watch.h"

#include <boost/asio/append.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <fmt/format.h>

#include <chrono>
#include <limits>
#include <mutex>
#include <vector>

namespace asio = boost::asio;
using boost::system::error_code;

namespace quillbox::gateway::detail {

// Lets the clients of an io_context drop their transfers when the context is destroyed: a
// waiter held by a transfer would otherwise keep its coroutine, and with it the client,
// alive for ever.
class ClientService : public asio::execution_context::service {
 public:
  using key_type = ClientService;
  // This is the key under which use_service finds or creates the single ClientService of an
  // execution context.
  inline static asio::execution_context::id id;

  explicit ClientService(asio::execution_context& context) : service(context) {}

  // Entries are keyed by raw pointer so that the destructor can call remove when no shared_ptr to
  // the core can be made any more. The weak_ptr means the service never owns a core.
  void add(const std::shared_ptr<ClientCore>& core) {
    const std::lock_guard lock(mutex_);
    cores_.emplace(core.get(), core);
  }
  void remove(ClientCore* core) {
    const std::lock_guard lock(mutex_);
    cores_.erase(core);
  }

 private:
  // Asio calls this as the execution context is destroyed. Live cores are locked into strong
  // references and the map is cleared under the mutex. Each core is shut down only after the mutex
  // is released, because dropping its waiters and transfers can destroy other cores, whose
  // destructors call remove on the same mutex.
  void shutdown() override {
    std::vector<std::shared_ptr<ClientCore>> live;
    {
      const std::lock_guard lock(mutex_);
      for (const auto& entry : cores_) {
        if (auto core = entry.second.lock()) live.push_back(std::move(core));
      }
      cores_.clear();
    }
    for (const auto& core : live)
      core->shutdown();
  }

  std::mutex mutex_;
  std::unordered_map<ClientCore*, std::weak_ptr<ClientCore>> cores_;
};

namespace {

// Trampoline for CURLMOPT_SOCKETFUNCTION. Its fourth argument is the CURLMOPT_SOCKETDATA pointer
// set in create, which is the raw core.
int socket_callback(CURL*, curl_socket_t socket, int what, void* core, void*) {
  return static_cast<ClientCore*>(core)->on_socket(socket, what);
}

// Trampoline for CURLMOPT_TIMERFUNCTION. Its last argument is the CURLMOPT_TIMERDATA core pointer.
int timer_callback(CURLM*, long timeout_ms, void* core) {
  return static_cast<ClientCore*>(core)->on_timer(timeout_ms);
}

std::string global_init_failure() {
  // The local static runs curl_global_init once per process, on the first call, and every later
  // call reuses the stored result.
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result == CURLE_OK) return {};
  return fmt::format("builder error: {}", curl_easy_strerror(result));
}

}  // namespace

std::variant<std::shared_ptr<ClientCore>, std::string>
ClientCore::create(const asio::any_io_executor& executor, const ClientOptions& options) {
  if (auto failure = global_init_failure(); !failure.empty()) return failure;
  CURLM* multi = curl_multi_init();
  if (!multi) return std::string("builder error: the HTTP connection pool could not be set up");
  // The core is made before the callbacks are set because their user-data pointers are its
  // address. If any step below fails, dropping core runs its destructor, and that destructor
  // cleans up the multi handle.
  auto core = std::make_shared<ClientCore>(executor, options, multi);
  CURLMcode result = curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &socket_callback);
  // Chains the setopt calls so that the first failing code stays in result and the remaining calls
  // are skipped.
  const auto set = [&](CURLMoption option, auto value) {
    if (result == CURLM_OK) result = curl_multi_setopt(multi, option, value);
  };
  set(CURLMOPT_SOCKETDATA, static_cast<void*>(core.get()));
  set(CURLMOPT_TIMERFUNCTION, &timer_callback);
  set(CURLMOPT_TIMERDATA, static_cast<void*>(core.get()));
  // libcurl's default caps the pool at four connections per running transfer.
  set(CURLMOPT_MAXCONNECTS, std::numeric_limits<long>::max());
  if (result != CURLM_OK) return fmt::format("builder error: {}", curl_multi_strerror(result));
  // The service belongs to the execution context behind the executor, so every client on one
  // io_context shares it.
  auto& service = asio::use_service<ClientService>(asio::query(executor, asio::execution::context));
  service.add(core);
  // Set only after add, so the destructor calls remove only for a core that was registered.
  core->service_ = &service;
  return core;
}

ClientCore::ClientCore(const asio::any_io_executor& executor, const ClientOptions& options,
                       CURLM* multi)
    : executor_(executor), options_(options), strand_(asio::make_strand(executor)),
      timer_(std::in_place, *strand_), multi_(multi) {}

// multi_ is null after shutdown, which has already released the sockets and cleaned up the multi.
// Otherwise shut_down_ is set first so that any callback curl makes during cleanup returns at
// once. The descriptors are released rather than closed because libcurl owns the sockets.
ClientCore::~ClientCore() {
  if (service_) service_->remove(this);
  if (!multi_) return;
  shut_down_ = true;
  for (auto& [socket, watch] : sockets_)
    watch->descriptor.release();
  curl_multi_cleanup(multi_);
}

void ClientCore::wait(std::shared_ptr<Transfer> transfer, Stage stage, std::uint64_t wait_id,
                      const asio::any_io_executor& waiter_executor, Waiter waiter) {
  // Tracked work keeps the waiter's io_context from running out of work while the waiter is parked
  // on the transfer.
  asio::any_io_executor work =
      asio::prefer(waiter_executor, asio::execution::outstanding_work.tracked);
  // After shutdown the strand is gone, so the waiter fails at once with operation_aborted.
  if (shut_down_) {
    asio::post(work, asio::append(std::move(waiter), error_code(asio::error::operation_aborted)));
    return;
  }
  // Transfer state is touched only on the strand. The waiter is stored before the check because
  // complete_wait takes it from the transfer. If the stage has already been reached, the wait
  // completes at once. Otherwise start runs the transfer, which does nothing if it is already in
  // the multi, and on_head or stop completes the wait later.
  asio::defer(*strand_, [self = shared_from_this(), transfer = std::move(transfer), stage, wait_id,
                         waiter = std::move(waiter), work = std::move(work)]() mutable {
    transfer->waiter = std::move(waiter);
    transfer->waiter_work = std::move(work);
    transfer->waiting_for = stage;
    transfer->waiting_id = wait_id;
    const bool reached = transfer->ended || (stage == Stage::head && transfer->head_received);
    if (reached) {
      self->complete_wait(*transfer, {});
    } else {
      self->start(transfer);
    }
  });
}

void ClientCore::cancel(std::shared_ptr<Transfer> transfer, std::uint64_t wait_id) {
  if (shut_down_) return;
  asio::post(*strand_, [self = shared_from_this(), transfer = std::move(transfer), wait_id] {
    // wait_id ties the cancellation to one wait. If that wait has finished and a later wait stored
    // a new waiter, the ids differ and the stale cancellation does nothing.
    if (!transfer->waiter || transfer->waiting_id != wait_id) return;
    // Cancelling ends the whole exchange, not only the wait, and the waiter receives
    // operation_aborted.
    self->stop(transfer, CURLE_ABORTED_BY_CALLBACK, asio::error::operation_aborted);
  });
}

void ClientCore::abandon(std::shared_ptr<Transfer> transfer) {
  if (shut_down_) return;
  // Unlike cancel, this stops the exchange whatever waiter is stored, and no wait id is checked.
  asio::post(*strand_, [self = shared_from_this(), transfer = std::move(transfer)] {
    self->stop(transfer, CURLE_ABORTED_BY_CALLBACK, asio::error::operation_aborted);
  });
}

// A transfer is added at most once and is never restarted after it has ended. It enters running_
// before curl_multi_add_handle, so a strong reference exists while curl can report it. If adding
// fails, stop records CURLE_FAILED_INIT and the waiter completes without an error code, leaving it
// to read the failure from result.
void ClientCore::start(const std::shared_ptr<Transfer>& transfer) {
  if (transfer->in_multi || transfer->ended) return;
  running_.emplace(transfer.get(), transfer);
  transfer->in_multi = curl_multi_add_handle(multi_, transfer->easy) == CURLM_OK;
  if (!transfer->in_multi) stop(transfer, CURLE_FAILED_INIT, {});
}

void ClientCore::stop(const std::shared_ptr<Transfer>& transfer, CURLcode result,
                      error_code wait_error) {
  if (transfer->ended) return;
  const auto keep = transfer;  // the entry in running_ may hold the last reference
  if (transfer->in_multi) {
    // Read before the removal, while the handle still holds it. classify uses it to tell a
    // timed-out send or receive apart from other I/O errors.
    curl_easy_getinfo(transfer->easy, CURLINFO_OS_ERRNO, &transfer->os_errno);
    curl_multi_remove_handle(multi_, transfer->easy);
    transfer->in_multi = false;
  }
  transfer->ended = true;
  transfer->result = result;
  // finished is the flag that other threads read in wait_for and abandon. It is stored after
  // result and os_errno, so a reader that sees it true also sees those values.
  transfer->finished = true;
  running_.erase(transfer.get());
  if (transfer->waiter) complete_wait(*transfer, wait_error);
}

void ClientCore::complete_wait(Transfer& transfer, error_code error) {
  // The waiter is moved out and the optional reset, so a second completion finds no waiter. The
  // handler runs on its own executor through the tracked work, never inline on the strand.
  auto waiter = std::move(*transfer.waiter);
  transfer.waiter.reset();
  const auto work = std::move(transfer.waiter_work);
  transfer.waiter_work = {};
  asio::defer(work, asio::append(std::move(waiter), error));
}

void ClientCore::on_head(Transfer& transfer) {
  // Only a wait for the head is released here. A wait for the end stays parked until stop.
  if (transfer.waiter && transfer.waiting_for == Stage::head) complete_wait(transfer, {});
}

// Answers CURLMOPT_SOCKETFUNCTION. CURL_POLL_REMOVE marks the watch removed so that pending
// handlers ignore their outcome, and releases its descriptor so Asio never closes curl's socket.
// Any other value reuses the existing watch or assigns a new one, and -1 reports a failed assign
// to libcurl.
int ClientCore::on_socket(curl_socket_t socket, int what) {
  if (shut_down_) return 0;
  const auto found = sockets_.find(socket);
  if (what == CURL_POLL_REMOVE) {
    if (found != sockets_.end()) {
      found->second->removed = true;
      found->second->descriptor.release();
      sockets_.erase(found);
    }
    return 0;
  }
  std::shared_ptr<SocketWatch> watched;
  if (found != sockets_.end()) {
    watched = found->second;
  } else {
    watched = std::make_shared<SocketWatch>(*strand_, socket);
    error_code error;
    watched->descriptor.assign(socket, error);
    if (error) return -1;
    sockets_.emplace(socket, watched);
  }
  // wanted always holds curl's latest mask. A wait armed for a bit that is no longer wanted is
  // discarded when it fires.
  watched->wanted = what;
  watch(watched);
  return 0;
}

void ClientCore::watch(const std::shared_ptr<SocketWatch>& watched) {
  // At most one read wait and one write wait are in flight per socket. The reading and writing
  // flags mark them, so calling watch again after wanted changes only adds the missing direction.
  const auto arm = [this, &watched](asio::posix::descriptor_base::wait_type type, bool& waiting,
                                    int poll_bit, int event) {
    waiting = true;
    watched->descriptor.async_wait(
        type, [self = weak_from_this(), watched, &waiting, poll_bit, event](error_code error) {
          waiting = false;
          // operation_aborted comes from a cancelled or released descriptor. removed means curl
          // dropped the socket after the wait was armed.
          if (error == asio::error::operation_aborted || watched->removed) return;
          // A wait left over from before libcurl changed its mind has nothing to report.
          if (!error && !(watched->wanted & poll_bit)) return;
          // A descriptor error is passed to curl as CURL_CSELECT_ERR.
          if (auto core = self.lock()) core->on_ready(watched, error ? CURL_CSELECT_ERR : event);
        });
  };
  if ((watched->wanted & CURL_POLL_IN) && !watched->reading) {
    arm(asio::posix::descriptor_base::wait_read, watched->reading, CURL_POLL_IN, CURL_CSELECT_IN);
  }
  if ((watched->wanted & CURL_POLL_OUT) && !watched->writing) {
    arm(asio::posix::descriptor_base::wait_write, watched->writing, CURL_POLL_OUT,
        CURL_CSELECT_OUT);
  }
}

void ClientCore::on_ready(const std::shared_ptr<SocketWatch>& watched, int event) {
  int running = 0;
  // curl may call on_socket and on_timer from inside this call, and it may finish transfers, which
  // collect_finished then reaps.
  curl_multi_socket_action(multi_, watched->socket, event, &running);
  collect_finished();
  // Each Asio wait fires once, so the watch is re-armed unless curl dropped the socket during the
  // action.
  if (!watched->removed) watch(watched);
}

// Answers CURLMOPT_TIMERFUNCTION: -1 deletes the timer, 0 means act now, and a positive value is a
// deadline in milliseconds. For example, 250 arms the timer for 250 ms, a later 0 cancels it and
// defers on_timeout, and -1 only cancels it.
int ClientCore::on_timer(long timeout_ms) {
  if (shut_down_) return 0;
  // Arming and disarming the timer costs system calls on every request; curl asks for "now"
  // and "never" far more often than for a real deadline.
  if (timer_armed_ && timeout_ms <= 0) {
    timer_->cancel();
    timer_armed_ = false;
  }
  if (timeout_ms == 0) {
    // Deferred so that curl_multi_socket_action does not run inside the curl call that invoked
    // this callback.
    asio::defer(*strand_, [self = weak_from_this()] {
      if (auto core = self.lock()) core->on_timeout();
    });
  } else if (timeout_ms > 0) {
    timer_armed_ = true;
    // Re-arming an armed timer aborts its earlier wait, and that wait's handler then returns on
    // the error.
    timer_->expires_after(std::chrono::milliseconds(timeout_ms));
    timer_->async_wait([self = weak_from_this()](error_code error) {
      if (error) return;
      if (auto core = self.lock()) {
        core->timer_armed_ = false;
        core->on_timeout();
      }
    });
  }
  return 0;
}

void ClientCore::on_timeout() {
  int running = 0;
  // CURL_SOCKET_TIMEOUT tells curl that its deadline has passed, so it runs its expired timers.
  curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
  collect_finished();
}

void ClientCore::collect_finished() {
  int queued = 0;
  // Drains curl's message queue, and only CURLMSG_DONE ends a transfer. The CURLINFO_PRIVATE
  // pointer, set in configure to the Transfer, is the key into running_. A handle that is not
  // found there was already stopped and is skipped.
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    char* owner = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
    const auto found = running_.find(reinterpret_cast<Transfer*>(owner));
    if (found == running_.end()) continue;
    // Copied out because stop erases the map entry that holds it.
    const auto transfer = found->second;
    stop(transfer, result, {});
  }
}

// Runs on the thread destroying the context, not on the strand. running_ is moved out so that its
// transfers stay referenced while every handle is removed and marked ended. The waiters are
// dropped only afterwards.
void ClientCore::shutdown() {
  shut_down_ = true;
  service_ = nullptr;
  auto running = std::move(running_);
  // A moved-from map is valid but unspecified, so it is cleared to make it empty.
  running_.clear();
  for (auto& [raw, transfer] : running) {
    curl_multi_remove_handle(multi_, transfer->easy);
    transfer->in_multi = false;
    transfer->ended = true;
    transfer->finished = true;
  }
  // Dropping a waiter destroys the coroutine that awaits it, which may release transfers.
  for (auto& [raw, transfer] : running) {
    transfer->waiter.reset();
    transfer->waiter_work = {};
  }
  for (auto& [socket, watched] : sockets_) {
    watched->removed = true;
    watched->descriptor.release();
  }
  sockets_.clear();
  // The timer and strand are dropped so that nothing refers to the dying context. With multi_
  // null, the destructor skips its own cleanup.
  timer_.reset();
  curl_multi_cleanup(multi_);
  multi_ = nullptr;
  strand_.reset();
}

}  // namespace quillbox::gateway::detail
