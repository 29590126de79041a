/*
 * Keeps one session's inbound message queue, its open event streams keyed by request id, its
 * running calls and the time of its last activity. deliver and try_deliver feed the queue that
 * receive drains; the open functions register streams, and push_answer takes one out for each
 * answer. close_once shuts the queue, then the streams, then the calls. One mutex guards the
 * flags, the stream map, the stream count and the activity time.
 */
#include "mcp/http/session_transport.h"

#include "json/json_write.h"
#include "mcp/protocol/send_answer.h"

#include <fmt/format.h>

namespace quillbox::mcp {
namespace {

namespace asio = boost::asio;

const std::string standalone_key;

}  // namespace

HttpSessionTransport::HttpSessionTransport(std::size_t queue_capacity, asio::any_io_executor home)
    : home_(std::move(home)), inbound_(queue_capacity) {}

asio::awaitable<bool> HttpSessionTransport::deliver(ClientMessage message) {
  {
    std::lock_guard guard(mutex_);
    // A delivery counts as activity even when the queue then refuses the message.
    touch();
  }
  co_return co_await inbound_.send(std::move(message));
}

std::optional<bool> HttpSessionTransport::try_deliver(ClientMessage& message) {
  {
    std::lock_guard guard(mutex_);
    touch();
  }
  return inbound_.try_send(message);
}

std::shared_ptr<FrameQueue> HttpSessionTransport::open_stream(std::string key) {
  std::lock_guard guard(mutex_);
  if (closed_) return nullptr;
  auto stream = std::make_shared<FrameQueue>();
  streams_.emplace(std::move(key), stream);
  ++open_streams_;
  touch();
  return stream;
}

std::shared_ptr<FrameQueue> HttpSessionTransport::open_answer_stream(const RequestId& id) {
  return open_stream(json::write_json(id));
}

std::shared_ptr<FrameQueue> HttpSessionTransport::open_standalone_stream() {
  return open_stream(standalone_key);
}

void HttpSessionTransport::release_stream(const std::shared_ptr<FrameQueue>& stream) {
  std::lock_guard guard(mutex_);
  // open_streams_ counts HTTP answers still being written, so it drops here even for a stream that
  // push_answer already took out of streams_.
  --open_streams_;
  touch();
  for (auto it = streams_.begin(); it != streams_.end(); ++it) {
    if (it->second == stream) {
      streams_.erase(it);
      return;
    }
  }
}

asio::awaitable<bool> HttpSessionTransport::receive(Incoming& into) {
  return inbound_.receive(into);
}

// Never waits: a frame goes into its stream's queue.
asio::awaitable<Result<void>> HttpSessionTransport::send(RequestId id, std::string frame) {
  co_return push_answer(id, frame);
}

bool HttpSessionTransport::try_send(const RequestId& id, std::string& frame) {
  // A failure of push_answer goes to warn_if_unsent; the caller is told true either way.
  warn_if_unsent(push_answer(id, frame));
  call_finished();
  return true;
}

Result<void> HttpSessionTransport::push_answer(const RequestId& id, std::string& frame) {
  auto key = json::write_json(id);
  std::shared_ptr<FrameQueue> stream;
  {
    std::lock_guard guard(mutex_);
    // A closed session's calls answer nobody: their clients were told it ended.
    if (closed_) return {};
    touch();
    const auto found = streams_.find(key);
    if (found == streams_.end()) {
      return fail(fmt::format("no stream is open for the answer to request {}", key));
    }
    stream = std::move(found->second);
    streams_.erase(found);  // a request has one answer
  }
  // The push happens outside the lock; it fails when the stream was already closed.
  if (stream->push(std::move(frame))) return {};
  return fail(fmt::format("the stream for the answer to request {} has closed", key));
}

std::shared_ptr<CallTie> HttpSessionTransport::tie_call(const asio::any_io_executor& executor) {
  return calls_->tie(executor);
}

void HttpSessionTransport::touch() { last_activity_ = std::chrono::steady_clock::now(); }

std::optional<std::chrono::steady_clock::time_point> HttpSessionTransport::idle_since() const {
  std::lock_guard guard(mutex_);
  if (open_streams_ > 0 || calls_->running() > 0) return std::nullopt;
  // Idle time starts at the later of the last message or stream event and the end of the last
  // call.
  return std::max(last_activity_, calls_->last_end());
}

bool HttpSessionTransport::closed_for_client() const {
  std::lock_guard guard(mutex_);
  return closed_for_client_;
}

bool HttpSessionTransport::close_for_client() { return close_once(true); }

void HttpSessionTransport::close() { close_once(false); }

bool HttpSessionTransport::close_once(bool for_client) {
  std::multimap<std::string, std::shared_ptr<FrameQueue>> open;
  {
    std::lock_guard guard(mutex_);
    // A second close, of either kind, changes nothing, so closed_for_client_ keeps the kind of the
    // first.
    if (closed_) return false;
    closed_ = true;
    closed_for_client_ = for_client;
    // The streams are taken out under the lock and closed once it is released.
    open.swap(streams_);
  }
  inbound_.close();
  for (auto& [key, stream] : open)
    stream->close();
  // Only now: a cancelled call then finds its stream gone and answers nobody.
  calls_->cancel_all();
  return true;
}

}  // namespace quillbox::mcp
