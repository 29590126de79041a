#pragma once
// MCP's streamable HTTP transport with stateful sessions: the answer to every request that
// reaches the service, by method. A POST of "initialize" without a session id starts a
// session with a server object of its own; later POSTs carry the session's id, and each
// request among them is answered on an event stream of its own. A session ends when it is
// deleted, when its task ends, or when nothing has happened in it for a while; the number of
// sessions at once is bounded.

#include "mcp/http/event_stream.h"
#include "mcp/http/session_factory.h"
#include "mcp/http/session_store.h"
#include "mcp/protocol/client_message.h"
#include "mcp/protocol/service.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace quillbox::mcp {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// An answer whose body is an event stream, written piece by piece after the head.
struct StreamAnswer {
  boost::beast::http::response<boost::beast::http::empty_body> head;
  std::unique_ptr<EventStream> events;
};

// The connection is closed without an answer.
struct NoAnswer {};

using HttpAnswer = std::variant<HttpResponse, StreamAnswer, NoAnswer>;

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

class StreamableHttpService {
 public:
  // The expiry of idle sessions runs on `executor`; a session and its tasks run on the
  // executor of the connection that started it.
  StreamableHttpService(boost::asio::any_io_executor executor, SessionFactory factory,
                        ServiceSettings settings = {});

  boost::asio::awaitable<HttpAnswer> handle(const HttpRequest& request);

 private:
  boost::asio::awaitable<HttpAnswer> handle_post(const HttpRequest& request);
  boost::asio::awaitable<HttpAnswer> start_session(const std::string& body,
                                                   const ClientRequest& initialize);
  boost::asio::awaitable<HttpAnswer> post_to_session(const std::string& id, const std::string& body,
                                                     const ClientMessage& message);
  boost::asio::awaitable<HttpAnswer> open_answer(std::shared_ptr<HttpSessionTransport> session,
                                                 const RequestId& request_id,
                                                 const std::string& body,
                                                 std::optional<std::string> session_id);
  boost::asio::awaitable<HttpAnswer> handle_get(const HttpRequest& request);
  boost::asio::awaitable<HttpAnswer> handle_delete(const HttpRequest& request);

  boost::asio::any_io_executor executor_;
  SessionFactory factory_;
  ServiceSettings settings_;
  std::shared_ptr<HttpSessionStore> store_;
};

}  // namespace quillbox::mcp
