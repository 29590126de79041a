#include "http_server/serve_connection.h"

#include "errors/async_result.h"
#include "http_server/answer_framing.h"
#include "http_server/home_streak.h"
#include "http_server/request_reader.h"
#include "http_server/router.h"
#include "http_server/socket_in_transit.h"
#include "http_server/timed_socket.h"
#include "log/escaped_exception.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <array>
#include <string>
#include <string_view>

namespace quillbox::http_server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

// How long a refused client may go on sending before its connection is closed: long enough
// for the refusal to reach it before the close resets the connection.
constexpr auto linger_time = std::chrono::seconds(1);

constexpr std::string_view bad_request_text = "Bad Request";
constexpr std::string_view timeout_text = "Request Timeout";
constexpr std::string_view body_too_large_text = "Payload Too Large";
constexpr std::string_view head_too_large_text = "Request Header Fields Too Large";
constexpr std::string_view version_text = "HTTP Version Not Supported";

// What the answer to one request depends on besides the answer itself.
struct Exchange {
  unsigned version;
  bool keep_alive;
  bool head_only;
};

std::string_view refusal_text(http::status status) {
  switch (status) {
  case http::status::request_timeout:
    return timeout_text;
  case http::status::payload_too_large:
    return body_too_large_text;
  case http::status::request_header_fields_too_large:
    return head_too_large_text;
  case http::status::http_version_not_supported:
    return version_text;
  default:
    return bad_request_text;
  }
}

class Connection {
 public:
  // `buffer` holds what the client sent beyond the last request answered, if anything.
  Connection(tcp::socket socket, beast::flat_buffer buffer, const ConnectionLimits& limits)
      : timed_(std::move(socket)), buffer_(std::move(buffer)), limits_(limits),
        streak_(timed_.get_executor()) {}

  asio::awaitable<void> serve(const std::shared_ptr<const Mount>& mount);

 private:
  template <class Buffers> asio::awaitable<bool> write_all(const Buffers& buffers);
  asio::awaitable<bool> write_response(Response response, const Exchange& exchange);
  asio::awaitable<bool> write_stream(StreamedAnswer answer, const Exchange& exchange);
  asio::awaitable<bool> answer(const Mount& mount, const Request& request, const Exchange& exchange,
                               WorkHome& home);
  asio::awaitable<void> refuse(Refusal refusal);
  // Hands the connection, with the bytes read beyond the last request, to a task of its own on
  // `there`; false when the socket could not be taken off this executor, and it stays here.
  bool move_to(const asio::any_io_executor& there, const std::shared_ptr<const Mount>& mount);

  TimedSocket timed_;
  beast::flat_buffer buffer_;
  RequestRoom room_;
  // The framing bytes that go out in front of the next piece of an answer, kept from answer to
  // answer for their capacity.
  std::string framing_;
  const ConnectionLimits& limits_;
  HomeStreak streak_;
};

asio::awaitable<void> serve_moved(SocketInTransit moving, beast::flat_buffer buffer,
                                  std::shared_ptr<const Mount> mount, ConnectionLimits limits);

// An answer nearly always fits in the socket's send buffer: written at once, it needs no trip
// through the event loop. Only what the socket did not take waits for it.
template <class Buffers> asio::awaitable<bool> Connection::write_all(const Buffers& buffers) {
  timed_.limit(limits_.write_time);
  const auto written = timed_.write_now(buffers);
  if (written == asio::buffer_size(buffers)) co_return true;
  beast::buffers_suffix<Buffers> rest(buffers);
  rest.consume(written);
  auto [error, rest_written] = co_await asio::async_write(timed_, rest, as_result);
  co_return !error;
}

asio::awaitable<bool> Connection::write_response(Response response, const Exchange& exchange) {
  response.version(exchange.version);
  response.keep_alive(exchange.keep_alive);
  response.prepare_payload();
  framing_.clear();
  append_head(framing_, response);
  if (exchange.head_only) co_return co_await write_all(asio::buffer(framing_));
  co_return co_await write_all(
      std::array<asio::const_buffer, 2>{asio::buffer(framing_), asio::buffer(response.body())});
}

// HTTP/1.0 knows no chunks: there the end of the connection is the end of the stream. The bytes
// of the head, until written, go out in front of the next piece, so that a head that waits for
// the first piece leaves in one write with it.
asio::awaitable<bool> Connection::write_stream(StreamedAnswer answer, const Exchange& exchange) {
  const bool chunked = exchange.version >= 11;
  answer.head.version(exchange.version);
  answer.head.keep_alive(exchange.keep_alive && chunked);
  answer.head.chunked(chunked);
  framing_.clear();
  append_head(framing_, answer.head);
  if (!answer.head_waits_for_first_piece) {
    if (!co_await write_all(asio::buffer(framing_))) co_return false;
    framing_.clear();
  }
  for (;;) {
    // A stream may wait for its next event as long as it likes; only writes are timed.
    timed_.unlimited();
    const auto piece = co_await answer.body->next();
    if (!piece) break;
    if (piece->empty()) {
      if (!framing_.empty() && !co_await write_all(asio::buffer(framing_))) co_return false;
      framing_.clear();
      continue;
    }
    if (chunked) append_chunk_size(framing_, piece->size());
    // The answer to a request is its stream's one event: it leaves with the body's end.
    const bool last = chunked && answer.body->ended();
    const std::string_view after = !chunked ? "" : last ? chunk_end_and_last_chunk : chunk_end;
    if (!co_await write_all(std::array<asio::const_buffer, 3>{
            asio::buffer(framing_), asio::buffer(*piece), asio::buffer(after)})) {
      co_return false;
    }
    if (last) co_return true;
    framing_.clear();
  }
  if (!chunked) {
    if (!framing_.empty()) co_await write_all(asio::buffer(framing_));
    co_return false;
  }
  framing_.append(last_chunk);
  co_return co_await write_all(asio::buffer(framing_));
}

asio::awaitable<bool> Connection::answer(const Mount& mount, const Request& request,
                                         const Exchange& exchange, WorkHome& home) {
  const auto target = request.target();
  if (!is_under(std::string_view(target.data(), target.size()), mount.path)) {
    co_return co_await write_response(Response{http::status::not_found, 11}, exchange);
  }
  auto reply = co_await mount.handler->handle(request, home);
  if (auto* response = std::get_if<Response>(&reply)) {
    co_return co_await write_response(std::move(*response), exchange);
  }
  if (auto* streamed = std::get_if<StreamedAnswer>(&reply)) {
    co_return co_await write_stream(std::move(*streamed), exchange);
  }
  co_return false;
}

// The refusal, then the end of the connection. What the client still sends is read and
// dropped for a moment, so that closing with unread bytes does not reset the connection
// before the client has read the refusal.
asio::awaitable<void> Connection::refuse(Refusal refusal) {
  Response response{refusal.status, 11};
  response.set(http::field::content_type, "text/plain");
  response.body() = refusal_text(refusal.status);
  if (!co_await write_response(std::move(response), Exchange{11, false, false})) co_return;
  boost::system::error_code ignored;
  timed_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  timed_.limit(linger_time);
  std::array<char, 4096> dropped;
  for (;;) {
    auto [error, read] = co_await timed_.async_read_some(asio::buffer(dropped), as_result);
    if (error) break;
  }
}

bool Connection::move_to(const asio::any_io_executor& there,
                         const std::shared_ptr<const Mount>& mount) {
  auto moving = SocketInTransit::take(timed_.socket());
  if (!moving) return false;
  asio::co_spawn(there, serve_moved(std::move(*moving), std::move(buffer_), mount, limits_),
                 log::LogEscaped(server_target));
  return true;
}

asio::awaitable<void> Connection::serve(const std::shared_ptr<const Mount>& mount) {
  for (;;) {
    auto read = co_await read_request(timed_, buffer_, room_, limits_);
    if (auto* refusal = std::get_if<Refusal>(&read)) co_return co_await refuse(*refusal);
    const auto* received = std::get_if<Received>(&read);
    if (!received) break;
    const auto& request = received->request;
    const Exchange exchange{request.version(), request.keep_alive(),
                            request.method() == http::verb::head};
    timed_.unlimited();
    WorkHome home;
    if (!co_await answer(*mount, request, exchange, home) || !exchange.keep_alive) break;
    // The connection may wait long for the next request: it holds no more than its room meanwhile.
    room_.clear();
    if (streak_.moves(home) && move_to(home.executor, mount)) co_return;
  }
  boost::system::error_code ignored;
  timed_.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

}  // namespace

asio::awaitable<void> serve_connection(tcp::socket socket, std::shared_ptr<const Mount> mount,
                                       ConnectionLimits limits) {
  boost::system::error_code ignored;
  // Events are small writes that must leave at once, not wait for an acknowledgement.
  socket.set_option(tcp::no_delay(true), ignored);
  Connection connection(std::move(socket), beast::flat_buffer(limits.head_bytes), limits);
  co_await connection.serve(mount);
}

namespace {

asio::awaitable<void> serve_moved(SocketInTransit moving, beast::flat_buffer buffer,
                                  std::shared_ptr<const Mount> mount, ConnectionLimits limits) {
  auto socket = moving.arrive(co_await asio::this_coro::executor);
  if (!socket) co_return;
  Connection connection(std::move(*socket), std::move(buffer), limits);
  co_await connection.serve(mount);
}

}  // namespace

}  // namespace quillbox::http_server
