#pragma once
// One connection to a server or to a proxy in front of it: a TCP socket, optionally with
// TLS over it, the bytes read past the last answer, and the parser of the answer being read.
// The parser's fields live in a room the connection keeps: a block of its own, with blocks from
// the heap only for a head that outgrows it, all given back at once when the next answer's
// parser is made; a pooled connection so reads the answers of the usual size without a heap
// allocation per field.
// Every operation on a connection runs on its executor, which runs one step at a time (a strand
// of its own, or the client's executor where that is serial already), so a deadline or a
// cancellation can close it while a read is pending without racing that read; between
// exchanges it belongs to whoever took it from the pool. Internal to the client module.

#include "http_client/address.h"
#include "http_client/answer_body.h"
#include "http_client/proxy.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <memory_resource>
#include <optional>
#include <string>

namespace quillbox::http_client::detail {

// Bytes read from the server and not yet parsed; more fail the exchange.
inline constexpr std::size_t unparsed_bytes_limit = 1024 * 1024;
// Room for the fields of an answer's head of the usual size, about ten headers.
inline constexpr std::size_t answer_fields_block_size = 1024;
using AnswerParser =
    boost::beast::http::response_parser<AnswerBody, std::pmr::polymorphic_allocator<char>>;

class Connection {
 public:
  using executor_type = boost::asio::any_io_executor;

  // `executor` must run one step at a time.
  Connection(executor_type executor, std::string pool_key);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sets up TCP (to the proxy when there is one), the proxy's tunnel for TLS addresses, and
  // the TLS session; an error means no connection could be made. On the executor.
  boost::asio::awaitable<boost::system::error_code> open(const Address& target, const Proxy* proxy);

  // Whether an idle connection can carry another request: nothing unread is waiting and the
  // peer has not closed it. Never blocks.
  bool is_reusable();
  // Writes what the socket takes without waiting, on a connection without TLS; the number of
  // bytes written, 0 when it would have to wait or failed (the asynchronous write that
  // follows reports the failure). Saves a trip through the scheduler for a short request.
  std::size_t write_now(const std::array<boost::asio::const_buffer, 2>& buffers);
  // Closes the socket at once; pending operations end with operation_aborted.
  void close();

  // A fresh parser for the next answer, in the connection's room. The answer before it is
  // dropped as by `drop_answer`.
  AnswerParser& next_parser();
  // Drops the answer read last, with every reference into it, and gives back the memory its
  // fields took from the heap, which an idle connection would otherwise hold.
  void drop_answer();

  const executor_type& get_executor() const noexcept { return executor_; }
  const std::string& pool_key() const { return pool_key_; }

  template <typename Buffers, typename Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const Buffers& parts) {
          if (tls_) {
            tls_->async_read_some(parts, std::move(handler));
          } else {
            socket_.async_read_some(parts, std::move(handler));
          }
        },
        token, buffers);
  }

  template <typename Buffers, typename Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const Buffers& parts) {
          if (tls_) {
            tls_->async_write_some(parts, std::move(handler));
          } else {
            socket_.async_write_some(parts, std::move(handler));
          }
        },
        token, buffers);
  }

  // Declared before the parser, so that the answer is gone before the memory its fields live in.
 private:
  alignas(std::max_align_t) std::array<std::byte, answer_fields_block_size> fields_block_;
  std::pmr::monotonic_buffer_resource fields_memory_;

 public:
  // The head of the request being written, kept so that the next one reuses its room.
  std::string request_head;
  // Bytes read but not yet parsed. The parser takes body bytes out as they arrive, so only
  // an answer's head, a chunk's header or a line being read waits here.
  boost::beast::flat_buffer buffer{unparsed_bytes_limit};
  // The answer being read; made by `next_parser`.
  std::optional<AnswerParser> parser;
  // Set when the answer's head announced a body longer than the client reads.
  bool body_refused = false;
  // Set when the exchange's deadline closed the connection.
  bool timed_out = false;
  // When the connection went back to the pool.
  std::chrono::steady_clock::time_point idle_since;

 private:
  boost::asio::awaitable<boost::system::error_code> connect_tcp(const Address& endpoint);
  boost::asio::awaitable<boost::system::error_code> open_tunnel(const Address& target,
                                                                const Proxy& proxy);
  boost::asio::awaitable<boost::system::error_code> start_tls(const Address& target);

  executor_type executor_;
  std::string pool_key_;
  boost::asio::ip::tcp::socket socket_;
  std::optional<boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>> tls_;
};

}  // namespace quillbox::http_client::detail
