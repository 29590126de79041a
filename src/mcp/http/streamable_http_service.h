#pragma once
// MCP's streamable HTTP transport with stateful sessions, as the HTTP server's handler: the
// answer to every request that reaches the service, by method. A POST of "initialize" without a
// session id starts a session with a server object of its own; later POSTs carry the session's id,
// and each request among them is answered on an event stream of its own. A session ends when it is
// deleted, when its task ends, or when nothing has happened in it for a while; the number of
// sessions at once is bounded.

#include "http_server/handler.h"
#include "errors/result.h"
#include "mcp/http/event_stream.h"
#include "mcp/http/headers.h"
#include "mcp/http/session_factory.h"
#include "mcp/http/session_placement.h"
#include "mcp/http/session_store.h"
#include "mcp/protocol/client_message.h"
#include "mcp/protocol/service.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace quillbox::mcp {

inline constexpr std::size_t session_queue_capacity = 16;
// Every open event stream carries a comment this often.
inline constexpr auto keep_alive_interval = std::chrono::seconds(15);
// A session without a request in flight, an open stream or a message for this long is closed
// as if deleted.
inline constexpr auto session_idle_limit = std::chrono::minutes(30);
inline constexpr std::size_t session_cap = 10'000;

struct ServiceSettings {
  std::chrono::steady_clock::duration keep_alive = keep_alive_interval;
  std::chrono::steady_clock::duration session_idle = session_idle_limit;
  std::size_t max_sessions = session_cap;
  // Set when the listener is bound to a loopback address: every request must then name a
  // loopback host, so that a page whose name resolves to this machine cannot reach it.
  bool loopback_hosts_only = false;
};

class StreamableHttpService final : public http_server::Handler {
 public:
  // The expiry of idle sessions runs on `executor`; a session and its tasks run where
  // `placement` seats it, or without one on the executor of the connection that started it.
  StreamableHttpService(boost::asio::any_io_executor executor, SessionFactory factory,
                        ServiceSettings settings = {},
                        std::shared_ptr<SessionPlacement> placement = nullptr);

  // Tells `home` the executor of the session a POST or GET went to.
  boost::asio::awaitable<http_server::Answer> handle(const http_server::Request& request,
                                                     http_server::WorkHome& home) override;

  // Once the executors have stopped for good: closes every session still held, so that the
  // waits of their tasks end up with the executors, which destroy them with everything else
  // they hold, instead of keeping each session and its server alive through its own queue.
  void close_sessions_at_shutdown();

 private:
  // A new session and its id.
  using Started = std::pair<std::shared_ptr<HttpSessionTransport>, std::string>;

  boost::asio::awaitable<http_server::Answer> handle_post(const http_server::Request& request,
                                                          const ServiceHeaders& headers,
                                                          http_server::WorkHome& home);
  // Starts a session for an initialize request, or gives the answer that refuses it.
  boost::asio::awaitable<Result<Started, http_server::Answer>> start_session();
  boost::asio::awaitable<http_server::Answer> handle_get(const ServiceHeaders& headers,
                                                         http_server::WorkHome& home);
  boost::asio::awaitable<http_server::Answer> handle_delete(const ServiceHeaders& headers);

  boost::asio::any_io_executor executor_;
  SessionFactory factory_;
  ServiceSettings settings_;
  std::shared_ptr<SessionPlacement> placement_;
  std::shared_ptr<HttpSessionStore> store_;
};

}  // namespace quillbox::mcp
