#include "mcp/protocol/session.h"

#include "json/json_write.h"

#include "json/typed_read.h"
#include "log/escaped_exception.h"
#include "log/log.h"
#include "mcp/protocol/dispatch.h"
#include "mcp/protocol/log_targets.h"
#include "mcp/protocol/send_answer.h"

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

// Only a tool call awaits anything before its answer is sent: the others take no coroutine of
// their own.
asio::awaitable<void> run_request(std::shared_ptr<Session> session, ClientRequest request) {
  RequestId id = request.id;
  auto at_once = answer_at_once(*session->service, request, *session->peer);
  const Outcome outcome =
      at_once ? std::move(*at_once)
              : co_await answer_request(*session->service, std::move(request), {id, session->peer});
  log_answer(id, outcome);
  warn_if_unsent(co_await session->transport->send(id, outcome_frame(id, outcome)));
  session->transport->call_finished();
}

void log_client_initialized() {
  log::write(log::Level::info, service_target, "client initialized");
}

// The first message must be an initialize request; its answer offers the version settled
// against the client's.
asio::awaitable<Result<void>> answer_first_initialize(Session& session) {
  const auto first = co_await session.transport->receive();
  if (!first || std::holds_alternative<DecodeError>(first->message)) {
    co_return fail("connection closed: initialized request");
  }
  const auto& message = first->message;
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
  const auto second = co_await session.transport->receive();
  if (!second || std::holds_alternative<DecodeError>(second->message)) {
    co_return fail("connection closed: initialize notification");
  }
  const auto& next = second->message;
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
  for (;;) {
    auto incoming = co_await session->transport->receive();
    if (!incoming) {
      log::write(log::Level::info, service_target, "input stream terminated");
      break;
    }
    if (incoming->blank) continue;
    auto& message = incoming->message;
    if (auto* request = std::get_if<ClientRequest>(&message)) {
      session->transport->call_started();
      asio::co_spawn(executor, run_request(session, std::move(*request)),
                     log::LogEscaped(service_target));
    } else if (auto* notification = std::get_if<ClientNotification>(&message)) {
      log::write(log::Level::info, service_target, "received notification",
                 {{"notification", describe(message)}});
      if (notification->method == "notifications/initialized") log_client_initialized();
    } else if (auto* error = std::get_if<DecodeError>(&message)) {
      co_await answer_decode_error(*session->transport, *error);
    }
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
