#pragma once
// The steps of one request on one connection, each run on the connection's executor: set the
// connection up if it is new, write the request once, read the final answer's head, and later
// read its body. A step never writes a request a second time: a connection that fails after
// the request went out fails the step. An optional deadline closes the connection when it
// passes, whichever step is running. Internal to the gateway module.

#include "errors/result.h"
#include "http_client/connection.h"
#include "http_client/request_head.h"
#include "http_client/response.h"
#include "http_client/send_error.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace quillbox::http_client::detail {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// The status line and headers of one answer, and the trailers of a chunked body.
inline constexpr std::uint32_t answer_head_limit = 64 * 1024;
// Interim (1xx) answers skipped before the final one; more fail the exchange.
inline constexpr int interim_answer_limit = 16;
// A redirect's body is read (so the connection can be reused) only up to this length.
inline constexpr std::uint64_t redirect_body_limit = 64 * 1024;

// The awaiting coroutine was cancelled while a step ran. No error is to be reported: the caller
// throws operation_aborted, as a cancelled Asio operation does.
struct Cancelled {};

// Ends the awaiting coroutine as a cancelled Asio operation would: with
// boost::system::system_error (operation_aborted).
[[noreturn]] void throw_cancelled();
// Throws as `throw_cancelled` does when `failure` is the cancellation; returns otherwise.
template <typename... Causes> void throw_if_cancelled(const std::variant<Causes...>& failure) {
  if (std::holds_alternative<Cancelled>(failure)) throw_cancelled();
}

// Why `exchange_head` gave no final head: the kind of send error to report, or the cancellation.
using HeadFailure = std::variant<SendErrorKind, Cancelled>;

// Opens `connection` first when `fresh`, then writes the hop's request and reads the final
// head into `connection->parser`.
boost::asio::awaitable<Result<void, HeadFailure>>
exchange_head(std::shared_ptr<Connection> connection, bool fresh, const Hop& hop,
              const Proxy* proxy, Deadline deadline);

// Why `read_answer_body` gave no body.
using BodyFailure = std::variant<BodyUnread, Cancelled>;

// Reads the rest of the answer whose head `exchange_head` read. A body that breaks off, runs
// past `answer_body_limit` or past the deadline is unread, and the connection is closed.
boost::asio::awaitable<Result<std::string, BodyFailure>>
read_answer_body(std::shared_ptr<Connection> connection, Deadline deadline);

// The body of an answer that has arrived whole with its head, taken where it lies: what
// `read_answer_body` gives without a read. Nothing when the body is not all there or is refused.
std::optional<std::string> take_whole_body(Connection& connection);

// Whether the connection may carry another request now that its answer was read whole: the
// answer ended where the peer meant it to, and nothing else came after it.
bool can_carry_another(Connection& connection);

}  // namespace quillbox::http_client::detail
