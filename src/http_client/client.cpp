#include "http_client/client.h"

#include "http_client/client_core.h"
#include "http_client/exchange.h"
#include "http_client/on_connection.h"
#include "http_client/redirect.h"

#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/http/field.hpp>
#include <fmt/format.h>

#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <string_view>

namespace asio = boost::asio;

namespace quillbox::http_client {
namespace {

using detail::Connection;
using detail::Deadline;
using detail::Hop;

// Made on the stack: most hops only compare it with the keys of idle connections.
using PoolKey = fmt::basic_memory_buffer<char, 256>;

void append(PoolKey& key, std::string_view text) {
  key.append(text.data(), text.data() + text.size());
}

// "tls|host|port|proxy", with tls as "true" or "false" and an empty proxy for a direct hop;
// appended piece by piece, as a format string would cost more than the key's bytes.
PoolKey pool_key(const Address& address, const Proxy* proxy) {
  PoolKey key;
  append(key, address.tls ? "true|" : "false|");
  append(key, address.host);
  std::array<char, 8> port{'|'};
  const auto port_end = std::to_chars(port.data() + 1, port.data() + port.size(), address.port).ptr;
  append(key, std::string_view(port.data(), port_end));
  append(key, "|");
  if (proxy) append(key, proxy->address.text);
  return key;
}

// A strand per connection buys nothing on a serial executor, and costs a hop and allocations
// for every step there.
asio::any_io_executor connection_executor(const detail::ClientCore& core) {
  if (core.options.serial_executor) return core.executor;
  return asio::make_strand(core.executor);
}

// A hop under way: the connection that carries it, and the step that writes the request on it
// and reads the final head.
struct HopStart {
  std::shared_ptr<Connection> connection;
  asio::awaitable<Result<void, detail::HeadFailure>> head;
};

// The hop, through `proxy` unless it is null, on a pooled connection or a new one; `caller` is
// the executor that the sending coroutine runs on. A plain function, so that the pool key is made
// on its stack and no coroutine runs around the step.
HopStart start_hop(const detail::ClientCore& core, const asio::any_io_executor& caller,
                   const Hop& hop, const Proxy* proxy, Deadline deadline) {
  const auto key = pool_key(hop.address, proxy);
  const std::string_view key_text(key.data(), key.size());
  auto connection = core.pool ? core.pool->take(key_text) : nullptr;
  const bool fresh = !connection;
  if (fresh) {
    connection = std::make_shared<Connection>(connection_executor(core), std::string(key_text));
  }
  auto head = detail::on_connection(caller, connection,
                                    detail::exchange_head(connection, fresh, hop, proxy, deadline));
  return {std::move(connection), std::move(head)};
}

// Reads a redirect's short body so that its connection can carry the next hop; drops the
// connection instead when the body is long or its length unknown.
asio::awaitable<void> finish_redirect(const detail::ClientCore& core,
                                      std::shared_ptr<Connection> connection, Deadline deadline) {
  const auto length = connection->parser->content_length();
  if (!core.pool || !length || *length > detail::redirect_body_limit) co_return;
  const auto read =
      co_await detail::on_connection(connection, detail::read_answer_body(connection, deadline));
  if (!read) {
    detail::throw_if_cancelled(read.error());
    co_return;
  }
  if (detail::can_carry_another(*connection)) core.pool->put(std::move(connection));
}

std::optional<std::string> location_of(const Connection& connection) {
  const auto& head = connection.parser->get();
  if (!detail::is_followed_redirect(head.result_int())) return std::nullopt;
  const auto found = head.find(boost::beast::http::field::location);
  if (found == head.end() || found->value().empty()) return std::nullopt;
  return std::string(found->value());
}

// The hop that the redirect on `connection` leads to, or nullptr when it cannot be followed.
std::unique_ptr<Hop> next_hop(const Hop& hop, const Connection& connection,
                              std::string_view location) {
  auto next = detail::follow_redirect(hop, connection.parser->get().result_int(), location);
  return next ? std::make_unique<Hop>(std::move(*next)) : nullptr;
}

Deadline deadline_of(const detail::ClientCore& core) {
  if (!core.options.total_timeout) return std::nullopt;
  return std::chrono::steady_clock::now() + *core.options.total_timeout;
}

}  // namespace

Result<std::shared_ptr<Client>> Client::create(const asio::any_io_executor& executor,
                                               ClientOptions options) {
  ProxyRules proxies = options.proxies;
  auto pool = options.reuse_connections ? detail::ConnectionPool::create(executor) : nullptr;
  auto core = std::make_shared<detail::ClientCore>(
      detail::ClientCore{executor, std::move(options), std::move(proxies), std::move(pool)});
  return std::make_shared<Client>(std::move(core));
}

Client::Client(std::shared_ptr<detail::ClientCore> core) : core_(std::move(core)) {}

const asio::any_io_executor& Client::executor() const { return core_->executor; }

const ClientOptions& Client::options() const { return core_->options; }

// The first hop stays in the request, in this frame; a redirect's hop replaces the one before.
// Failures name the request's own address, wherever its redirects led.
asio::awaitable<SendResult> send(Request request) {
  if (request.failure()) co_return *request.failure();
  if (!request.client()) co_return SendError{SendErrorKind::builder, request.address()};
  const auto first = detail::first_hop(request);
  if (!first) co_return first.error();
  const auto& core = request.client()->core();
  const auto caller = co_await asio::this_coro::executor;
  const auto deadline = deadline_of(*core);
  const Hop* hop = *first;
  // On the heap, as a redirect is rare, and a hop in this frame would take it past the size
  // whose memory Asio recycles.
  std::unique_ptr<Hop> redirected;
  for (int redirects = 0;; ++redirects) {
    // A proxy that must carry the hop but cannot be used never lets it go direct; like an
    // address that does not parse, the failure names no address.
    const auto proxy = core->proxies.proxy_for(hop->address);
    if (!proxy) co_return SendError{SendErrorKind::builder, std::nullopt};
    auto started = start_hop(*core, caller, *hop, *proxy, deadline);
    const auto head = co_await std::move(started.head);
    if (!head) {
      detail::throw_if_cancelled(head.error());
      co_return SendError{std::get<SendErrorKind>(head.error()), request.address()};
    }
    auto connection = std::move(started.connection);
    const auto location = location_of(*connection);
    if (!location) co_return Response(std::move(connection), core, deadline);
    auto next = next_hop(*hop, *connection, *location);
    if (!next || redirects == detail::redirect_limit) {
      co_return SendError{SendErrorKind::redirect, request.address()};
    }
    co_await finish_redirect(*core, std::move(connection), deadline);
    redirected = std::move(next);
    hop = redirected.get();
  }
}

}  // namespace quillbox::http_client
