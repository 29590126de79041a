#pragma once
// Runs a step of an exchange on its connection's executor, and turns a cancellation of the caller
// into closing that connection: the step's pending operation then ends with operation_aborted.
// A caller that runs on that executor already (a session on its worker, with the worker's
// client) runs the step itself: each of the step's operations then takes the caller's
// cancellation and ends with operation_aborted, after which the step closes the connection, and
// no coroutine is spawned (nor, given the caller's executor, a coroutine around the step).
// Otherwise the step is spawned on the connection's executor; the cancellation is not handed into
// the spawned coroutine, because Asio 1.81 delivers it there through a post that can run after the
// coroutine and its cancellation signal are gone. Internal to the client module.

#include "errors/async_result.h"
#include "http_client/connection.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include <exception>
#include <memory>

namespace quillbox::http_client::detail {

template <typename T>
boost::asio::awaitable<T> on_connection(std::shared_ptr<Connection> connection,
                                        boost::asio::awaitable<T> step) {
  namespace asio = boost::asio;
  if ((co_await asio::this_coro::executor) == connection->get_executor()) {
    co_return co_await std::move(step);
  }
  auto slot = (co_await asio::this_coro::cancellation_state).slot();
  // Cleared before this frame's next operation can install its own handler, and before the
  // connection goes back to a pool, where a late cancellation must not reach it.
  struct ClearOnExit {
    asio::cancellation_slot slot;
    ~ClearOnExit() {
      if (slot.is_connected()) slot.clear();
    }
  } clear_on_exit{slot};
  if (slot.is_connected()) {
    slot.assign([connection](asio::cancellation_type type) {
      if (type == asio::cancellation_type::none) return;
      asio::post(connection->get_executor(), [connection] { connection->close(); });
    });
  }
  auto [failure, outcome] =
      co_await asio::co_spawn(connection->get_executor(), std::move(step),
                              asio::bind_cancellation_slot(asio::cancellation_slot(), as_result));
  // The step's exception (its cancellation among them) goes on to the caller as it was thrown.
  if (failure) std::rethrow_exception(failure);
  co_return std::move(outcome);
}

// The same for a caller that runs on `caller`: where that is the connection's executor, the step
// itself, run without a coroutine of its own around it.
template <typename T>
boost::asio::awaitable<T> on_connection(const boost::asio::any_io_executor& caller,
                                        std::shared_ptr<Connection> connection,
                                        boost::asio::awaitable<T> step) {
  if (caller == connection->get_executor()) return step;
  return on_connection(std::move(connection), std::move(step));
}

}  // namespace quillbox::http_client::detail
