#include "http_client/exchange.h"

#include "errors/async_result.h"
#include "http_client/answer_head.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/system/system_error.hpp>

#include <array>
#include <tuple>

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

namespace quillbox::http_client::detail {
namespace {

// Closes the connection when the deadline passes while a step runs on it. A timer that fired
// just as the step ended finds the guard gone and leaves the connection alone, since it may
// already be in the pool; both run on the connection's executor.
class DeadlineGuard {
 public:
  DeadlineGuard(const std::shared_ptr<Connection>& connection, Deadline deadline) {
    if (!deadline) return;
    active_ = std::make_shared<bool>(true);
    timer_.emplace(connection->get_executor(), *deadline);
    timer_->async_wait([connection, active = active_](error_code error) {
      if (error || !*active) return;
      connection->timed_out = true;
      connection->close();
    });
  }
  ~DeadlineGuard() {
    if (!timer_) return;
    *active_ = false;
    timer_->cancel();
  }
  DeadlineGuard(const DeadlineGuard&) = delete;
  DeadlineGuard& operator=(const DeadlineGuard&) = delete;

 private:
  std::shared_ptr<bool> active_;
  std::optional<asio::steady_timer> timer_;
};

// An operation aborted by anything but the deadline was aborted by the caller's cancellation,
// which closes the connection under it.
bool is_cancellation(const Connection& connection, error_code error) {
  return !connection.timed_out && error == asio::error::operation_aborted;
}

HeadFailure failure_of(const Connection& connection, error_code error, SendErrorKind kind) {
  if (is_cancellation(connection, error)) return Cancelled{};
  if (connection.timed_out || error == asio::error::timed_out) return SendErrorKind::timeout;
  return kind;
}

void start_answer(Connection& connection) {
  auto& parser = connection.next_parser();
  parser.header_limit(answer_head_limit);
  parser.body_limit(answer_body_limit);
  // Body bytes that came with the head are parsed at once, so a short answer is complete
  // when its head is.
  parser.eager(true);
}

// Reading the final head, interim answers skipped, from what the connection's buffer holds: a
// head that has arrived whole is parsed where it lies, and only a read of more waits.
class FinalHeadReading {
 public:
  explicit FinalHeadReading(Connection& connection) : connection_(connection) {
    start_answer(connection_);
  }

  // No error once the final head is there, http::error::need_more while it is not, or why not.
  error_code put() {
    for (;;) {
      const auto error = put_answer_head(connection_, *connection_.parser, start_judged_);
      if (error == head_needs_more) return error;
      const auto status = connection_.parser->get().result_int();
      const bool final = status / 100 != 1 || status == 101;
      // The parser refuses a Content-Length past its limit once it has read the whole head:
      // the answer is there, only its body will not be read.
      if (error && final && error == http::error::body_limit) {
        connection_.body_refused = true;
        return error_code{};
      }
      if (error || final) return error;
      if (++interim_answers_ > interim_answer_limit) return http::error::bad_status;
      start_answer(connection_);
      start_judged_ = false;
    }
  }

 private:
  Connection& connection_;
  bool start_judged_ = false;
  int interim_answers_ = 0;
};

}  // namespace

void throw_cancelled() { throw boost::system::system_error(asio::error::operation_aborted); }

asio::awaitable<Result<void, HeadFailure>> exchange_head(std::shared_ptr<Connection> connection,
                                                         bool fresh, const Hop& hop,
                                                         const Proxy* proxy, Deadline deadline) {
  const DeadlineGuard guard(connection, deadline);
  if (fresh) {
    if (const auto error = co_await connection->open(hop.address, proxy)) {
      connection->close();
      co_return failure_of(*connection, error, SendErrorKind::connect);
    }
  }
  write_request_head(hop, proxy, connection->request_head);
  const std::array<asio::const_buffer, 2> parts{asio::buffer(connection->request_head),
                                                hop.body ? asio::buffer(*hop.body)
                                                         : asio::const_buffer()};
  boost::beast::buffers_suffix<std::array<asio::const_buffer, 2>> unwritten(parts);
  unwritten.consume(connection->write_now(parts));
  error_code error;
  if (asio::buffer_size(unwritten) > 0) {
    error = std::get<0>(co_await asio::async_write(*connection, unwritten, as_result));
  }
  if (!error) {
    FinalHeadReading head(*connection);
    while ((error = head.put()) == head_needs_more) {
      const auto room = head_read_room(*connection);
      if (room.size() == 0) {
        error = http::error::buffer_overflow;
        break;
      }
      std::size_t read = 0;
      std::tie(error, read) = co_await connection->async_read_some(room, as_result);
      connection->buffer.commit(read);
      if (error) break;
    }
  }
  if (error) {
    connection->close();
    co_return failure_of(*connection, error, SendErrorKind::request);
  }
  co_return Result<void, HeadFailure>();
}

asio::awaitable<Result<std::string, BodyFailure>>
read_answer_body(std::shared_ptr<Connection> connection, Deadline deadline) {
  const DeadlineGuard guard(connection, deadline);
  if (auto body = take_whole_body(*connection)) co_return std::move(*body);
  auto error = make_error_code(http::error::body_limit);
  if (!connection->body_refused) {
    error = std::get<0>(
        co_await http::async_read(*connection, connection->buffer, *connection->parser, as_result));
  }
  if (error) {
    connection->close();
    if (is_cancellation(*connection, error)) co_return Cancelled{};
    co_return BodyUnread{};
  }
  co_return std::move(connection->parser->get().body());
}

std::optional<std::string> take_whole_body(Connection& connection) {
  if (connection.body_refused || !connection.parser->is_done()) return std::nullopt;
  return std::move(connection.parser->get().body());
}

bool can_carry_another(Connection& connection) {
  // After 101 the peer speaks whatever it switched to, never HTTP again.
  return connection.parser && connection.parser->is_done() && connection.parser->keep_alive() &&
         connection.parser->get().result() != http::status::switching_protocols &&
         connection.buffer.size() == 0 && !connection.timed_out;
}

}  // namespace quillbox::http_client::detail
