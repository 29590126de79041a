/*
 * Answers the HTTP requests of the MCP streamable transport: every request first passes the Origin
 * and Host checks, then goes by method to POST, GET or DELETE. A POST either reaches an existing
 * session by its id header or, when it carries an initialize request, starts one through
 * start_session, which takes a seat, builds the server object, inserts the transport in the store
 * and spawns run_session on the session's executor. POST answers stream one frame back, GET opens
 * a stream that stays open, and DELETE removes and closes a session. The constructor starts the
 * expiry of idle sessions on the service's executor.
 */
#include "mcp/http/streamable_http_service.h"

#include "log/escaped_exception.h"
#include "log/log.h"
#include "mcp/http/headers.h"
#include "mcp/http/origin.h"
#include "mcp/http/session_expiry.h"
#include "mcp/http/session_id.h"
#include "mcp/protocol/log_targets.h"
#include "mcp/protocol/session.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

namespace quillbox::mcp {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using http_server::Answer;
using http_server::NoAnswer;
using http_server::Request;
using http_server::Response;
using http_server::StreamedAnswer;

constexpr std::string_view origin_refused = "Forbidden: Origin not allowed";
constexpr std::string_view host_refused = "Forbidden: Host not allowed";
constexpr std::string_view post_not_acceptable =
    "Not Acceptable: Client must accept both application/json and text/event-stream";
constexpr std::string_view get_not_acceptable =
    "Not Acceptable: Client must accept text/event-stream";
constexpr std::string_view not_json =
    "Unsupported Media Type: Content-Type must be application/json";
constexpr std::string_view undecodable = "fail to deserialize request body {}";
constexpr std::string_view unexpected_message = "Unexpected message, expect {}";
constexpr std::string_view session_id_required = "Unauthorized: Session ID is required";
constexpr std::string_view session_not_found = "Not Found: Session not found";
constexpr std::string_view too_many_sessions = "Service Unavailable: too many sessions";
constexpr std::string_view method_not_allowed = "Method Not Allowed";
constexpr std::string_view allowed_methods = "GET, POST, DELETE";
constexpr std::string_view internal_failure = "Encounter an error when {}: {}";
constexpr std::string_view internal_failure_log = "Internal server error when {}: {}";
constexpr std::string_view session_failed_log = "Failed to create service: {}";
constexpr std::string_view session_closed_log = "Session {} closed during its handshake: {}";

// Every plain answer is HTTP/1.1 with a text body.
Response text_answer(http::status status, std::string_view text) {
  Response response{status, 11};
  response.body() = text;
  return response;
}

// The answer to a request for a session that the store does not hold, or that has ended since
// the request found it there: to the client, the two are one.
Response session_unknown() { return text_answer(http::status::not_found, session_not_found); }

// The same step and error go both to the log and to the client's 500 body.
Response internal_error(std::string_view step, std::string_view error) {
  log::write(log::Level::error, transport_target, fmt::format(internal_failure_log, step, error));
  return text_answer(http::status::internal_server_error,
                     fmt::format(internal_failure, step, error));
}

StreamedAnswer stream_answer(std::unique_ptr<EventStream> events,
                             const std::optional<std::string>& session_id, bool answers_a_request) {
  // answers_a_request is passed through unchanged: true for a POST's answer stream, false for a
  // GET's stream.
  StreamedAnswer answer{{http::status::ok, 11}, std::move(events), answers_a_request};
  answer.head.set(http::field::content_type, "text/event-stream");
  answer.head.set(http::field::cache_control, "no-cache");
  // Only a session started by this request carries its new id in the header.
  if (session_id) answer.head.set(session_id_header, *session_id);
  return answer;
}

bool contains(std::string_view text, std::string_view part) {
  // A plain, case-sensitive substring search, so a media type is found anywhere in the header
  // value, parameters included.
  return text.find(part) != std::string_view::npos;
}

// Fails with the decoder's reason for a message that must not reach a session.
Result<void> check_decoded(const ClientMessage& message) {
  if (std::holds_alternative<Dropped>(message)) {
    return fail("a notification that MCP does not define");
  }
  const auto* error = std::get_if<DecodeError>(&message);
  if (!error) return Result<void>();
  // This decoder error is reported as an unknown method, with the decoder's message after those
  // words.
  if (error->code == method_not_found) {
    return fail(fmt::format("unknown method {}", error->message));
  }
  return fail(error->message);
}

// A handshake cut short by the session's closing for its client (a client that gave up) is no
// failure.
// The seat, if any, is given back once the session has left the store.
asio::awaitable<void> run_session(std::shared_ptr<HttpSessionStore> store, std::string id,
                                  std::shared_ptr<Service> service,
                                  std::shared_ptr<HttpSessionTransport> transport,
                                  std::unique_ptr<SessionPlacement::Seat> seat) {
  // Closing first makes every request that still finds the session in the store get refused; a
  // session already closed for its client is left as it was.
  const auto served = co_await serve_session(std::move(service), transport);
  transport->close();
  co_await store->remove(id);
  // Noted only after removal, so the next look of the expiry task releases the memory the session
  // held.
  store->note_session_end();
  seat.reset();
  if (served) co_return;
  // Only a session closed for its client is logged as info; any other failure is logged as an
  // error.
  if (transport->closed_for_client()) {
    log::write(log::Level::info, transport_target,
               fmt::format(session_closed_log, id, served.error()));
  } else {
    log::write(log::Level::error, transport_target,
               fmt::format(session_failed_log, served.error()));
  }
}

// An Origin is allowed only as one header naming a page of this machine; the Host is checked
// only where the listener is bound to loopback.
std::optional<std::string_view> access_refusal(const ServiceHeaders& headers,
                                               bool loopback_hosts_only) {
  // Two or more Origin headers are refused even when each would pass.
  if (headers.origins > 1) return origin_refused;
  if (headers.origin &&
      (!is_visible_text(*headers.origin) || !is_loopback_origin(*headers.origin))) {
    return origin_refused;
  }
  if (!loopback_hosts_only) return std::nullopt;
  // Exactly one Host header is accepted, and it has to name loopback.
  if (headers.hosts != 1 || !is_loopback_host(*headers.host)) return host_refused;
  return std::nullopt;
}

// The message a POST carries, decoded, or the answer that refuses it.
Result<ClientMessage, Response> read_post(const Request& request, const ServiceHeaders& headers) {
  const auto& accept = headers.accept;
  // Both media types must appear in Accept: a client offering only one gets 406.
  if (!accept || !contains(*accept, "application/json") ||
      !contains(*accept, "text/event-stream")) {
    return text_answer(http::status::not_acceptable, post_not_acceptable);
  }
  const auto& type = headers.content_type;
  // A prefix test, so a Content-Type with parameters, such as a charset, still passes.
  if (!type || !type->starts_with("application/json")) {
    return text_answer(http::status::unsupported_media_type, not_json);
  }
  auto message = decode_client_message(request.body());
  if (const auto decoded = check_decoded(message); !decoded) {
    // A body that decodes to nothing a session may receive is answered 415, carrying the decoder's
    // reason.
    return text_answer(http::status::unsupported_media_type,
                       fmt::format(undecodable, decoded.error()));
  }
  return message;
}

}  // namespace

StreamableHttpService::StreamableHttpService(asio::any_io_executor executor, SessionFactory factory,
                                             ServiceSettings settings,
                                             std::shared_ptr<SessionPlacement> placement)
    : executor_(std::move(executor)), factory_(std::move(factory)), settings_(settings),
      placement_(std::move(placement)),
      store_(std::make_shared<HttpSessionStore>(settings.max_sessions)) {
  // The expiry task holds the store weakly and ends on its first look after the store is gone.
  start_session_expiry(executor_, store_, settings_.session_idle);
}

asio::awaitable<Answer> StreamableHttpService::handle(const Request& request,
                                                      http_server::WorkHome& home) {
  const auto headers = read_service_headers(request);
  // The access check comes before the method dispatch, so a refused request gets 403 whatever its
  // method.
  if (const auto refusal = access_refusal(headers, settings_.loopback_hosts_only)) {
    co_return text_answer(http::status::forbidden, *refusal);
  }
  switch (request.method()) {
  case http::verb::post:
    co_return co_await handle_post(request, headers, home);
  case http::verb::get:
    co_return co_await handle_get(headers, home);
  case http::verb::delete_:
    co_return co_await handle_delete(headers);
  default: {
    auto answer = text_answer(http::status::method_not_allowed, method_not_allowed);
    // A 405 lists the three methods this service serves.
    answer.set(http::field::allow, allowed_methods);
    co_return answer;
  }
  }
}

// The session is looked up, and the message handed to it, without a suspension whenever neither
// has to wait, which is nearly always: each suspension costs a trip through the worker's queue.
asio::awaitable<Answer> StreamableHttpService::handle_post(const Request& request,
                                                           const ServiceHeaders& headers,
                                                           http_server::WorkHome& home) {
  auto read = read_post(request, headers);
  // A refusal from read_post is returned to the client unchanged.
  if (!read) co_return std::move(read).error();
  auto& message = *read;
  std::shared_ptr<HttpSessionTransport> session;
  std::optional<std::string> new_id;
  if (const auto& id = headers.session_id) {
    auto found = store_->try_find(*id);
    // When the lock is busy try_find gives nullopt, and only then does the request wait on find.
    session = found ? std::move(*found) : co_await store_->find(*id);
    if (!session) co_return session_unknown();
  } else {
    // A POST without a session id may only carry initialize; anything else is answered 422.
    const auto* initialize = std::get_if<ClientRequest>(&message);
    if (!initialize || initialize->method != "initialize") {
      co_return text_answer(http::status::unprocessable_entity,
                            fmt::format(unexpected_message, "initialize request"));
    }
    auto started = co_await start_session();
    if (!started) co_return std::move(started).error();
    // A new session carries its id back so the answer's header can give it to the client.
    std::tie(session, new_id) = std::move(*started);
  }
  // The rest of the request's work is sent to the executor the session runs on.
  home.executor = session->home();
  // The answer's stream opens before the request goes in, so that the answer cannot come first.
  std::unique_ptr<EventStream> events;
  // Only a request gets an answer stream; a notification or a response is answered 202 once
  // delivered.
  if (const auto* request_in = std::get_if<ClientRequest>(&message)) {
    auto opened = session->open_answer_stream(request_in->id);
    // Null means the session ended between the lookup and this point, which the client sees as
    // unknown.
    if (!opened) co_return session_unknown();
    // This stream ends after its first frame, the one answer to the request.
    events = std::make_unique<EventStream>(co_await asio::this_coro::executor, session,
                                           std::move(opened), EventStream::Ends::after_first_frame,
                                           settings_.keep_alive);
  }
  auto delivered = session->try_deliver(message);
  // try_deliver leaves the message with the caller when the queue is full, so it can be moved into
  // deliver.
  if (!delivered) delivered = co_await session->deliver(std::move(message));
  // False means the session ended before the message went in.
  if (!*delivered) co_return session_unknown();
  if (!events) co_return text_answer(http::status::accepted, "");
  co_return stream_answer(std::move(events), new_id, true);
}

asio::awaitable<Result<StreamableHttpService::Started, Answer>>
StreamableHttpService::start_session() {
  // Without a placement the session runs on the executor of the connection that asked for it.
  auto session_executor = co_await asio::this_coro::executor;
  std::unique_ptr<SessionPlacement::Seat> seat;
  if (placement_) {
    // The seat stays in this frame until it is moved into run_session, so every early return below
    // destroys it and hands the worker's place back.
    seat = placement_->take(session_executor);
    session_executor = seat->executor();
  }
  auto made = factory_(session_executor);
  // A factory failure is answered with NoAnswer rather than a text reply.
  if (!made) co_return Answer(NoAnswer{});
  auto service = std::move(*made);
  auto session = std::make_shared<HttpSessionTransport>(session_queue_capacity, session_executor);
  // A fresh random id; should it clash with a stored one, the client gets a 500.
  auto id = new_session_id();
  switch (co_await store_->insert(id, session)) {
  case HttpSessionStore::Insertion::full:
    co_return Answer(text_answer(http::status::service_unavailable, too_many_sessions));
  case HttpSessionStore::Insertion::id_taken:
    co_return Answer(
        internal_error("create new session", fmt::format("session id {} is in use", id)));
  case HttpSessionStore::Insertion::inserted:
    break;
  }
  // run_session now owns the seat, which stays held until that session has left the store.
  asio::co_spawn(session_executor,
                 run_session(store_, id, std::move(service), session, std::move(seat)),
                 log::LogEscaped(transport_target));
  co_return Started{std::move(session), std::move(id)};
}

asio::awaitable<Answer> StreamableHttpService::handle_get(const ServiceHeaders& headers,
                                                          http_server::WorkHome& home) {
  // A GET needs only text/event-stream in Accept.
  const auto& accept = headers.accept;
  if (!accept || !contains(*accept, "text/event-stream")) {
    co_return text_answer(http::status::not_acceptable, get_not_acceptable);
  }
  const auto& id = headers.session_id;
  if (!id) co_return text_answer(http::status::unauthorized, session_id_required);
  // No try_find fast path here: the lookup waits for the shared lock.
  auto session = co_await store_->find(*id);
  if (!session) co_return session_unknown();
  // Nothing this server sends is kept for replay, so a resumed stream (one with a
  // Last-Event-Id) is a fresh one.
  auto opened = session->open_standalone_stream();
  // Null means the session ended since it was found.
  if (!opened) co_return session_unknown();
  home.executor = session->home();
  // This stream stays open until it is closed, carries no session id header and answers no
  // request.
  co_return stream_answer(std::make_unique<EventStream>(co_await asio::this_coro::executor,
                                                        std::move(session), std::move(opened),
                                                        EventStream::Ends::when_closed,
                                                        settings_.keep_alive),
                          std::nullopt, false);
}

asio::awaitable<Answer> StreamableHttpService::handle_delete(const ServiceHeaders& headers) {
  const auto& id = headers.session_id;
  if (!id) co_return text_answer(http::status::unauthorized, session_id_required);
  // Removed before closing, so no later request can find the session while it closes.
  const auto session = co_await store_->remove(std::string(*id));
  // A session that is missing, or that close_for_client finds already ended, is answered 404.
  if (!session || !session->close_for_client()) co_return session_unknown();
  co_return text_answer(http::status::accepted, "");
}

// Relies on the store's precondition: nothing may still run on the executors.
void StreamableHttpService::close_sessions_at_shutdown() { store_->close_all_at_shutdown(); }

}  // namespace quillbox::mcp
