#pragma once
// MCP's streamable HTTP transport with stateful sessions: the answer to every request that
// reaches the service, by method. A POST of "initialize" without a session id starts a
// session with a server object of its own; later POSTs carry the session's id, and each
// request among them is answered on an event stream of its own.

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

class StreamableHttpService {
 public:
  // Session tasks run on `executor`; every open event stream carries a comment each
  // `keep_alive`.
  StreamableHttpService(boost::asio::any_io_executor executor, SessionFactory factory,
                        std::chrono::steady_clock::duration keep_alive = std::chrono::seconds(15));

  // `body_failure` is the error that kept the body from being read whole, if any.
  boost::asio::awaitable<HttpAnswer> handle(const HttpRequest& request,
                                            std::optional<std::string> body_failure);

 private:
  boost::asio::awaitable<HttpAnswer> handle_post(const HttpRequest& request,
                                                 const std::optional<std::string>& body_failure);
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
  std::chrono::steady_clock::duration keep_alive_;
  std::shared_ptr<HttpSessionStore> store_ = std::make_shared<HttpSessionStore>();
};

}  // namespace quillbox::mcp
