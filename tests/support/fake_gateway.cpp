#include "support/fake_gateway.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/status.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace quillbox::test {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

bool has_field(const HeaderFields& fields, std::string_view name) {
  return std::any_of(fields.begin(), fields.end(),
                     [name](const auto& field) { return same_name(field.first, name); });
}

bool asks_to_close(const HeaderFields& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const auto& field) {
    return same_name(field.first, "connection") && same_name(field.second, "close");
  });
}

// The head and the part of the body that the answer sends.
std::string answer_bytes(const Answer& answer) {
  const auto reason = beast::http::obsolete_reason(static_cast<beast::http::status>(answer.status));
  std::string out = fmt::format("HTTP/1.1 {} {}\r\n", answer.status, std::string_view(reason));
  for (const auto& [name, value] : answer.headers)
    out += fmt::format("{}: {}\r\n", name, value);
  if (!has_field(answer.headers, "content-length")) {
    out += fmt::format("Content-Length: {}\r\n", answer.body.size());
  }
  out += "\r\n";
  const bool whole = answer.body_end == BodyEnd::complete;
  out +=
      std::string_view(answer.body).substr(0, whole ? answer.body.size() : answer.body.size() / 2);
  return out;
}

std::string_view next_line(std::string_view& text) {
  const auto end = text.find("\r\n");
  const auto line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
  return line;
}

// The request line and headers of a head that ends with its blank line.
RecordedRequest parse_head(std::string_view head) {
  RecordedRequest recorded;
  recorded.head = std::string(head);
  std::string_view rest = head;
  const auto request_line = next_line(rest);
  const auto method_end = request_line.find(' ');
  const auto target_end = request_line.rfind(' ');
  recorded.method = std::string(request_line.substr(0, method_end));
  if (method_end != target_end) {
    recorded.target = std::string(request_line.substr(method_end + 1, target_end - method_end - 1));
  }
  for (auto line = next_line(rest); !line.empty(); line = next_line(rest)) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto value = line.substr(colon + 1);
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    recorded.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return recorded;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (same_name(field, name)) return value;
  }
  return std::nullopt;
}

struct FakeGateway::State {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::deque<Reply> queue;
  Answer fallback{200, "{}", {{"Content-Type", "application/json"}}};
  std::vector<RecordedRequest> requests;
  std::optional<std::string> greeting;
  std::size_t connections_accepted = 0;
  std::size_t connections_open = 0;
  std::uint16_t port = 0;
  std::optional<asio::ssl::context> tls;
  asio::io_context io;
  std::thread thread;

  Reply take_reply(RecordedRequest recorded) {
    const std::lock_guard lock(mutex);
    requests.push_back(std::move(recorded));
    changed.notify_all();
    if (queue.empty()) return fallback;
    Reply next = std::move(queue.front());
    queue.pop_front();
    return next;
  }

  std::optional<std::string> greeting_now() const {
    const std::lock_guard lock(mutex);
    return greeting;
  }

  void count_connection(int change) {
    const std::lock_guard lock(mutex);
    if (change > 0) ++connections_accepted;
    connections_open += change;
    changed.notify_all();
  }

  template <typename Done> bool wait(std::chrono::milliseconds timeout, Done done) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, done);
  }
};

namespace {

// Holds the connection open, reading and dropping whatever comes, until the client closes.
template <typename Stream> asio::awaitable<void> idle_until_closed(Stream& stream) {
  char sink[512];
  boost::system::error_code error;
  while (!error) {
    co_await stream.async_read_some(asio::buffer(sink),
                                    asio::redirect_error(asio::use_awaitable, error));
  }
}

// Writes each byte as a segment of its own, after a pause.
template <typename Stream>
asio::awaitable<void> trickle(Stream& stream, std::string_view bytes,
                              std::chrono::milliseconds pause) {
  beast::get_lowest_layer(stream).set_option(tcp::no_delay(true));
  asio::steady_timer timer(stream.get_executor());
  for (const char& byte : bytes) {
    timer.expires_after(pause);
    co_await timer.async_wait(asio::use_awaitable);
    co_await asio::async_write(stream, asio::buffer(&byte, 1), asio::use_awaitable);
  }
}

// Writes the raw bytes, then the repeated part until the client stops reading.
template <typename Stream> asio::awaitable<bool> write_raw(Stream& stream, const RawAnswer& raw) {
  if (raw.byte_pause.count() > 0) {
    co_await trickle(stream, raw.bytes, raw.byte_pause);
  } else {
    co_await asio::async_write(stream, asio::buffer(raw.bytes), asio::use_awaitable);
  }
  if (raw.repeated.empty()) co_return !raw.close;
  std::string batch;
  while (batch.size() < 64 * 1024)
    batch += raw.repeated;
  for (;;)
    co_await asio::async_write(stream, asio::buffer(batch), asio::use_awaitable);
}

// Carries bytes from one side to the other until either closes.
asio::awaitable<void> pipe(tcp::socket& from, tcp::socket& to) {
  char chunk[16 * 1024];
  boost::system::error_code error;
  while (!error) {
    const auto size = co_await from.async_read_some(
        asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, error));
    if (!error) {
      co_await asio::async_write(to, asio::buffer(chunk, size),
                                 asio::redirect_error(asio::use_awaitable, error));
    }
  }
  to.shutdown(tcp::socket::shutdown_send, error);
}

asio::awaitable<void> tunnel(tcp::socket& client, std::uint16_t port) {
  tcp::socket target(client.get_executor());
  co_await target.async_connect({asio::ip::address_v4::loopback(), port}, asio::use_awaitable);
  co_await asio::async_write(client, asio::buffer(std::string_view("HTTP/1.1 200 OK\r\n\r\n")),
                             asio::use_awaitable);
  co_await (pipe(target, client) && pipe(client, target));
}

template <typename Stream> asio::awaitable<bool> tunnel_or_refuse(Stream& stream, Tunnel to) {
  if constexpr (std::is_same_v<Stream, tcp::socket>) {
    co_await tunnel(stream, to.port);
  } else {
    co_await asio::async_write(stream, asio::buffer(std::string_view("HTTP/1.1 502 \r\n\r\n")),
                               asio::use_awaitable);
  }
  co_return false;
}

template <typename Stream> asio::awaitable<bool> fail(Stream& stream, Fault fault) {
  if (fault == Fault::never_answer) co_await idle_until_closed(stream);
  if (fault == Fault::close_after_partial_status) {
    co_await asio::async_write(stream, asio::buffer(std::string_view("HTTP/1.1 20")),
                               asio::use_awaitable);
  }
  co_return false;
}

// Answers one request; false when the connection is to be closed afterwards.
template <typename Stream>
asio::awaitable<bool> reply_to(Stream& stream, const Reply& reply, bool client_closes) {
  if (const auto* fault = std::get_if<Fault>(&reply)) co_return co_await fail(stream, *fault);
  if (const auto* raw = std::get_if<RawAnswer>(&reply)) co_return co_await write_raw(stream, *raw);
  if (const auto* to = std::get_if<Tunnel>(&reply))
    co_return co_await tunnel_or_refuse(stream, *to);
  const auto& answer = std::get<Answer>(reply);
  if (answer.delay.count() > 0) {
    asio::steady_timer timer(stream.get_executor(), answer.delay);
    co_await timer.async_wait(asio::use_awaitable);
  }
  co_await asio::async_write(stream, asio::buffer(answer_bytes(answer)), asio::use_awaitable);
  if (answer.body_end == BodyEnd::stalled) co_await idle_until_closed(stream);
  co_return answer.body_end == BodyEnd::complete && !client_closes &&
      !asks_to_close(answer.headers) && !answer.close_after;
}

// The next request on the connection, or nullopt when the client closed it.
template <typename Stream>
asio::awaitable<std::optional<RecordedRequest>> read_request(Stream& stream, std::string& pending) {
  boost::system::error_code error;
  const std::size_t head_size =
      co_await asio::async_read_until(stream, asio::dynamic_buffer(pending), "\r\n\r\n",
                                      asio::redirect_error(asio::use_awaitable, error));
  if (error) co_return std::nullopt;
  auto request = parse_head(std::string_view(pending).substr(0, head_size));
  const auto length = request.header("content-length");
  const std::size_t body_size = length ? std::stoul(*length) : 0;
  if (pending.size() < head_size + body_size) {
    co_await asio::async_read(stream, asio::dynamic_buffer(pending),
                              asio::transfer_exactly(head_size + body_size - pending.size()),
                              asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return std::nullopt;
  }
  request.body = pending.substr(head_size, body_size);
  pending.erase(0, head_size + body_size);
  request.arrived = std::chrono::steady_clock::now();
  co_return request;
}

template <typename Stream>
asio::awaitable<void> serve_requests(FakeGateway::State* state, Stream& stream,
                                     std::size_t connection) {
  if (const auto greeting = state->greeting_now()) {
    boost::system::error_code error;
    co_await asio::async_write(stream, asio::buffer(*greeting),
                               asio::redirect_error(asio::use_awaitable, error));
    co_await idle_until_closed(stream);
    co_return;
  }
  std::string pending;
  for (bool open = true; open;) {
    auto request = co_await read_request(stream, pending);
    if (!request) break;
    request->connection = connection;
    const bool client_closes = asks_to_close(request->headers);
    const Reply reply = state->take_reply(std::move(*request));
    try {
      open = co_await reply_to(stream, reply, client_closes);
    } catch (const boost::system::system_error&) {
      open = false;
    }
  }
}

asio::awaitable<void> serve(FakeGateway::State* state, tcp::socket socket, std::size_t connection) {
  boost::system::error_code error;
  if (state->tls) {
    asio::ssl::stream<tcp::socket&> stream(socket, *state->tls);
    co_await stream.async_handshake(asio::ssl::stream_base::server,
                                    asio::redirect_error(asio::use_awaitable, error));
    if (!error) co_await serve_requests(state, stream, connection);
  } else {
    co_await serve_requests(state, socket, connection);
  }
  socket.shutdown(tcp::socket::shutdown_both, error);
  socket.close(error);
  state->count_connection(-1);
}

asio::awaitable<void> accept_all(FakeGateway::State* state, tcp::acceptor acceptor) {
  for (;;) {
    tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
    state->count_connection(+1);
    const std::size_t connection = [&] {
      const std::lock_guard lock(state->mutex);
      return state->connections_accepted;
    }();
    asio::co_spawn(state->io, serve(state, std::move(socket), connection), asio::detached);
  }
}

}  // namespace

FakeGateway::FakeGateway(const TlsFiles& tls) : state_(std::make_unique<State>()) {
  auto& context = state_->tls.emplace(asio::ssl::context::tls_server);
  context.use_certificate_chain_file(tls.certificate_chain);
  context.use_private_key_file(tls.private_key, asio::ssl::context::pem);
  listen(0);
}

FakeGateway::FakeGateway(std::uint16_t port) : state_(std::make_unique<State>()) { listen(port); }

void FakeGateway::listen(std::uint16_t port) {
  tcp::acceptor acceptor(state_->io);
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen(asio::socket_base::max_listen_connections);
  state_->port = acceptor.local_endpoint().port();
  asio::co_spawn(state_->io, accept_all(state_.get(), std::move(acceptor)), asio::detached);
  state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

FakeGateway::~FakeGateway() {
  state_->io.stop();
  state_->thread.join();
}

std::string FakeGateway::url() const {
  return fmt::format("{}://127.0.0.1:{}", state_->tls ? "https" : "http", state_->port);
}

std::uint16_t FakeGateway::port() const { return state_->port; }

void FakeGateway::enqueue(Reply reply) {
  const std::lock_guard lock(state_->mutex);
  state_->queue.push_back(std::move(reply));
}

void FakeGateway::set_default(Answer answer) {
  const std::lock_guard lock(state_->mutex);
  state_->fallback = std::move(answer);
}

void FakeGateway::greet_each_connection(std::string greeting) {
  const std::lock_guard lock(state_->mutex);
  state_->greeting = std::move(greeting);
}

std::vector<RecordedRequest> FakeGateway::requests() const {
  const std::lock_guard lock(state_->mutex);
  return state_->requests;
}

bool FakeGateway::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  return state_->wait(timeout, [&] { return state_->requests.size() >= count; });
}

std::size_t FakeGateway::open_connections() const {
  const std::lock_guard lock(state_->mutex);
  return state_->connections_open;
}

bool FakeGateway::wait_for_open_connections(std::size_t count,
                                            std::chrono::milliseconds timeout) const {
  return state_->wait(timeout, [&] { return state_->connections_open == count; });
}

std::uint16_t closed_port() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  return acceptor.local_endpoint().port();
}

std::string closed_port_url() { return fmt::format("http://127.0.0.1:{}", closed_port()); }

}  // namespace quillbox::test
