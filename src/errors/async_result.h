#pragma once
// How an asynchronous step reports its failure: as a value in a tuple, the error first, never as
// an exception. `as_result` is the completion token of every step a coroutine awaits (socket
// and stream operations, timers, channels, our own operations started with `async_initiate`,
// `co_spawn` awaited inline, `post`), and the I/O objects a coroutine makes for itself take it
// as their default. Where a cancellation has to unwind the caller, the step that sees it throws
// boost::system::system_error itself, in plain sight.
//
//   SteadyTimer timer(executor, pause);
//   auto [error] = co_await timer.async_wait();
//   auto [error, written] = co_await boost::asio::async_write(stream, buffers, as_result);

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quillbox {

using DefaultToken = boost::asio::as_tuple_t<boost::asio::use_awaitable_t<>>;
inline constexpr DefaultToken as_result{};

// An I/O object whose operations complete with `as_result` when no token is given.
template <typename IoObject> using WithDefaultToken = DefaultToken::as_default_on_t<IoObject>;

using SteadyTimer = WithDefaultToken<boost::asio::steady_timer>;
using TcpResolver = WithDefaultToken<boost::asio::ip::tcp::resolver>;

}  // namespace quillbox
