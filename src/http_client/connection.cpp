#include "http_client/connection.h"

#include "errors/async_result.h"
#include "http_client/answer_head.h"
#include "http_client/tcp_keepalive.h"
#include "http_client/tls_context.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include <tuple>

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using boost::system::error_code;

namespace quillbox::http_client::detail {
namespace {

constexpr std::chrono::seconds keepalive_idle{15};
constexpr std::chrono::seconds keepalive_interval{15};
// The head of a proxy's answer to CONNECT.
constexpr std::uint32_t tunnel_head_limit = 16 * 1024;

bool is_ip_address(const std::string& host) {
  error_code error;
  asio::ip::make_address(host, error);
  return !error;
}

// "host:port" as CONNECT names it, an IPv6 address in brackets.
std::string tunnel_authority(const Address& target) {
  const bool ipv6 = target.host.find(':') != std::string::npos;
  return ipv6 ? fmt::format("[{}]:{}", target.host, target.port)
              : fmt::format("{}:{}", target.host, target.port);
}

}  // namespace

Connection::Connection(executor_type executor, std::string pool_key)
    : fields_memory_(fields_block_.data(), fields_block_.size(), std::pmr::new_delete_resource()),
      executor_(std::move(executor)), pool_key_(std::move(pool_key)), socket_(executor_) {}

AnswerParser& Connection::next_parser() {
  drop_answer();
  // Made in place: a head made first and moved in would cost a construction and a destruction.
  return parser.emplace(
      std::piecewise_construct, std::make_tuple(),
      std::forward_as_tuple(std::pmr::polymorphic_allocator<char>(&fields_memory_)));
}

void Connection::drop_answer() {
  parser.reset();
  // Back to the connection's own block; blocks taken from the heap for a large head go back.
  fields_memory_.release();
}

asio::awaitable<error_code> Connection::open(const Address& target, const Proxy* proxy) {
  if (auto error = co_await connect_tcp(proxy ? proxy->address : target)) co_return error;
  if (proxy && target.tls) {
    if (auto error = co_await open_tunnel(target, *proxy)) co_return error;
  }
  if (target.tls) co_return co_await start_tls(target);
  co_return error_code{};
}

asio::awaitable<error_code> Connection::connect_tcp(const Address& endpoint) {
  error_code error;
  const auto ip = asio::ip::make_address(endpoint.host, error);
  if (!error) {
    error =
        std::get<0>(co_await socket_.async_connect(tcp::endpoint(ip, endpoint.port), as_result));
  } else {
    TcpResolver resolver(executor_);
    const auto [resolve_error, found] =
        co_await resolver.async_resolve(endpoint.host, std::to_string(endpoint.port));
    if (resolve_error) co_return resolve_error;
    error = std::get<0>(co_await asio::async_connect(socket_, found, as_result));
  }
  if (error) co_return error;
  error_code ignored;
  socket_.set_option(tcp::no_delay(true), ignored);
  enable_keepalive(socket_, keepalive_idle, keepalive_interval);
  // Lets `is_reusable` peek without blocking; Asio's own operations are unaffected.
  socket_.non_blocking(true, ignored);
  co_return error_code{};
}

asio::awaitable<error_code> Connection::open_tunnel(const Address& target, const Proxy& proxy) {
  const auto authority = tunnel_authority(target);
  std::string request = fmt::format("CONNECT {0} HTTP/1.1\r\nHost: {0}\r\n", authority);
  if (proxy.authorization)
    request += fmt::format("Proxy-Authorization: {}\r\n", *proxy.authorization);
  request += "\r\n";
  const auto [error, written] =
      co_await asio::async_write(socket_, asio::buffer(request), as_result);
  if (error) co_return error;
  http::response_parser<http::empty_body> answer;
  answer.header_limit(tunnel_head_limit);
  answer.skip(true);
  if (const auto head_error = co_await read_answer_head(*this, answer)) co_return head_error;
  if (answer.get().result_int() / 100 != 2 || buffer.size() != 0) {
    co_return make_error_code(asio::error::connection_refused);
  }
  co_return error_code{};
}

asio::awaitable<error_code> Connection::start_tls(const Address& target) {
  tls_.emplace(socket_, tls_client_context());
  if (!is_ip_address(target.host))
    SSL_set_tlsext_host_name(tls_->native_handle(), target.host.c_str());
  error_code error;
  tls_->set_verify_callback(asio::ssl::host_name_verification(target.host), error);
  if (error) co_return error;
  const auto [handshake_error] =
      co_await tls_->async_handshake(asio::ssl::stream_base::client, as_result);
  co_return handshake_error;
}

bool Connection::is_reusable() {
  if (buffer.size() != 0 || !socket_.is_open()) return false;
  if (tls_ && SSL_pending(tls_->native_handle()) > 0) return false;
  // The kernel is asked at the moment of reuse, for one system call per request. A read left
  // waiting on the idle connection would save that call, but Asio tells of such a read's end
  // only once the event loop has polled: a close the loop has not seen yet would go unnoticed,
  // and the request written on that connection is never sent again.
  char byte = 0;
  error_code error;
  socket_.receive(asio::buffer(&byte, 1), tcp::socket::message_peek, error);
  // Anything but "nothing to read yet" is a close, an error, or bytes no request asked for.
  return error == asio::error::would_block;
}

std::size_t Connection::write_now(const std::array<asio::const_buffer, 2>& buffers) {
  if (tls_) return 0;
  error_code error;
  const auto written = socket_.write_some(buffers, error);
  return error ? 0 : written;
}

void Connection::close() {
  error_code ignored;
  socket_.close(ignored);
}

}  // namespace quillbox::http_client::detail
