#include "mcp/protocol/session.h"

#include "json/json_write.h"

#include "json/typed_read.h"
#include "log/escaped_exception.h"
#include "log/log.h"
#include "mcp/protocol/dispatch.h"
#include "mcp/protocol/log_targets.h"
#include "mcp/protocol/send_answer.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

namespace quillbox::mcp {
namespace {

namespace asio = boost::asio;

struct Session {
  std::shared_ptr<Service> service;
  std::shared_ptr<Transport> transport;
  std::shared_ptr<PeerInfo> peer = std::make_shared<PeerInfo>();
};

void log_answer(const RequestId& id, const Outcome& outcome) {
  if (const auto* error = std::get_if<ErrorData>(&outcome)) {
    log::write(log::Level::warn, service_target, "response error",
               {{"id", json::write_json(id)}, {"error", error_object(*error)}});
  } else if (log::enabled(log::Level::debug, service_target)) {
    log::write(log::Level::debug, service_target, "response message",
               {{"id", json::write_json(id)}});
  }
}

// A tied call that gave no outcome is answered so; its session has closed, so nobody reads it.
constexpr std::int32_t internal_error_code = -32603;
constexpr std::string_view session_ended = "the session has ended";

// Its tie ends the call when the session closes, by the exception of its cancellation; a failing
// call is taken for an ended one alike.
asio::awaitable<Outcome> tied_call(Session& session, ClientRequest& request, CallTie& tie) {
  std::optional<Outcome> outcome;
  if (tie.start()) {
    try {
      outcome = co_await answer_tool_call(*session.service, request, {request.id, session.peer});
    } catch (...) {
      // Ended, or failed: no outcome.
    }
  }
  tie.finish();
  // The call has ended: its answer must not be cut short by the cancellation that ended it.
  if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
    co_await asio::this_coro::reset_cancellation_state();
  }
  if (outcome) co_return std::move(*outcome);
  co_return ErrorData{internal_error_code, std::string(session_ended)};
}

asio::awaitable<void> run_call(std::shared_ptr<Session> session, ClientRequest request,
                               std::shared_ptr<CallTie> tie) {
  RequestId id = request.id;
  const Outcome outcome =
      tie ? co_await tied_call(*session, request, *tie)
          : co_await answer_tool_call(*session->service, request, {id, session->peer});
  log_answer(id, outcome);
  warn_if_unsent(co_await session->transport->send(id, outcome_frame(id, outcome)));
  session->transport->call_finished();
}

asio::awaitable<void> send_answer(std::shared_ptr<Session> session, RequestId id,
                                  std::string frame) {
  warn_if_unsent(co_await session->transport->send(std::move(id), std::move(frame)));
  session->transport->call_finished();
}

// The completion of a call's task. It holds the tie, whose signal the task is bound to, until
// the task has ended.
struct CallEnded {
  std::shared_ptr<CallTie> tie;
  void operator()(std::exception_ptr escaped) const { log::LogEscaped{service_target}(escaped); }
};

// Every request but a tool call is answered at once, here, and needs a task of its own only
// when its transport cannot take the answer without one; a tool call runs as a task of its own,
// so that the session goes on reading meanwhile. A tool call's request moves once, into its
// task; every other one is answered where it lies.
void start_request(const std::shared_ptr<Session>& session, const asio::any_io_executor& executor,
                   ClientRequest& request) {
  auto& transport = *session->transport;
  if (auto at_once = answer_at_once(*session->service, request, *session->peer)) {
    log_answer(request.id, *at_once);
    auto frame = outcome_frame(request.id, *at_once);
    if (transport.try_send(request.id, frame)) return;
    asio::co_spawn(executor, send_answer(session, std::move(request.id), std::move(frame)),
                   log::LogEscaped(service_target));
    return;
  }
  auto tie = transport.tie_call(executor);
  const auto slot = tie ? tie->slot() : asio::cancellation_slot();
  asio::co_spawn(executor, run_call(session, std::move(request), tie),
                 asio::bind_cancellation_slot(slot, CallEnded{tie}));
}

void log_client_initialized() {
  log::write(log::Level::info, service_target, "client initialized");
}

// The first message must be an initialize request; its answer offers the version settled
// against the client's.
asio::awaitable<Result<void>> answer_first_initialize(Session& session) {
  Incoming first;
  if (!co_await session.transport->receive(first) ||
      std::holds_alternative<DecodeError>(first.message)) {
    co_return fail("connection closed: initialized request");
  }
  const auto& message = first.message;
  const auto* request = std::get_if<ClientRequest>(&message);
  if (!request || request->method != "initialize") {
    co_return fail(fmt::format("expect initialized request, but received: {}", describe(message)));
  }
  const auto requested = json::text_or(json::member(request->params, "protocolVersion"), "");
  const Outcome outcome = answer_initialize(*session.service, request->params, *session.peer,
                                            handshake_version(requested));
  log_answer(request->id, outcome);
  auto sent = co_await session.transport->send(request->id, outcome_frame(request->id, outcome));
  if (!sent) {
    co_return fail(
        fmt::format("Send message error {}, when {}", sent.error(), "sending initialize response"));
  }
  co_return sent;
}

// The message after the initialize answer must be the initialized notification.
asio::awaitable<Result<void>> await_initialized(Session& session) {
  Incoming second;
  if (!co_await session.transport->receive(second) ||
      std::holds_alternative<DecodeError>(second.message)) {
    co_return fail("connection closed: initialize notification");
  }
  const auto& next = second.message;
  const auto* notification = std::get_if<ClientNotification>(&next);
  if (!notification || notification->method != "notifications/initialized") {
    co_return fail(
        fmt::format("expect initialized notification, but received: {}", describe(next)));
  }
  log_client_initialized();
  co_return Result<void>();
}

asio::awaitable<Result<void>> handshake(Session& session) {
  if (auto answered = co_await answer_first_initialize(session); !answered) co_return answered;
  co_return co_await await_initialized(session);
}

asio::awaitable<void> session_loop(std::shared_ptr<Session> session) {
  const auto executor = co_await asio::this_coro::executor;
  // One room for every message, which each is moved into once and ends in after its turn.
  Incoming incoming;
  for (;;) {
    if (!co_await session->transport->receive(incoming)) {
      log::write(log::Level::info, service_target, "input stream terminated");
      break;
    }
    if (incoming.blank) continue;
    auto& message = incoming.message;
    if (auto* request = std::get_if<ClientRequest>(&message)) {
      session->transport->call_started();
      start_request(session, executor, *request);
    } else if (auto* notification = std::get_if<ClientNotification>(&message)) {
      log::write(log::Level::info, service_target, "received notification",
                 {{"notification", describe(message)}});
      if (notification->method == "notifications/initialized") log_client_initialized();
    } else if (auto* error = std::get_if<DecodeError>(&message)) {
      co_await answer_decode_error(*session->transport, *error);
    }
    incoming.message.emplace<Dropped>();
  }
}

}  // namespace

asio::awaitable<Result<void>> serve_session(std::shared_ptr<Service> service,
                                            std::shared_ptr<Transport> transport) {
  auto session = std::make_shared<Session>(Session{std::move(service), std::move(transport)});
  if (auto shaken = co_await handshake(*session); !shaken) {
    session->transport->close();
    co_return shaken;
  }
  const auto peer = session->peer->get();
  log::write(log::Level::info, service_target, "Service initialized as server",
             {{"peer_info", peer ? json::write_json(*peer) : std::string("None")}});
  co_await session_loop(session);
  session->transport->close();
  log::write(log::Level::info, service_target, "serve finished", {{"reason", "Closed"}});
  co_return Result<void>();
}

}  // namespace quillbox::mcp
