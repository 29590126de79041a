/*
 * Turns on TCP keep-alive probes. At compile time it picks whichever idle option the platform
 * defines, TCP_KEEPIDLE or else TCP_KEEPALIVE, and it sets the interval only where TCP_KEEPINTVL
 * exists.
 */
#include "http_client/tcp_keepalive.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

namespace asio = boost::asio;

namespace quillbox::http_client::detail {

void enable_keepalive(asio::ip::tcp::socket& socket, std::chrono::seconds idle,
                      std::chrono::seconds interval) {
  // One error code serves every set_option call and is never read, so a failing option does not
  // stop the ones after it.
  boost::system::error_code ignored;
  socket.set_option(asio::socket_base::keep_alive(true), ignored);
#if defined(TCP_KEEPIDLE)
  using KeepIdle = asio::detail::socket_option::integer<IPPROTO_TCP, TCP_KEEPIDLE>;
  // The seconds are narrowed to int, the type the option carries.
  socket.set_option(KeepIdle(static_cast<int>(idle.count())), ignored);
#elif defined(TCP_KEEPALIVE)
  using KeepIdle = asio::detail::socket_option::integer<IPPROTO_TCP, TCP_KEEPALIVE>;
  socket.set_option(KeepIdle(static_cast<int>(idle.count())), ignored);
#endif
#if defined(TCP_KEEPINTVL)
  using KeepInterval = asio::detail::socket_option::integer<IPPROTO_TCP, TCP_KEEPINTVL>;
  socket.set_option(KeepInterval(static_cast<int>(interval.count())), ignored);
#endif
}

}  // namespace quillbox::http_client::detail
