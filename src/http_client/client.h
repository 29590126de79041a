#pragma once
// A general HTTP/1.1 client on Beast over the program's Asio executors, TLS through
// OpenSSL. A request in flight holds no thread, thousands may run at once on one client, and
// pooled keep-alive connections are reused between requests of the same client; an idle
// client holds no socket, thread or timer. Settings of every client: at most 10 redirects
// followed, "accept: */*" unless the request names an accept header, TCP keep-alive with 15
// seconds before the first probe and between probes, idle connections reused for 90 seconds
// with no limit on their number, TLS 1.2 or later verified against the system's certificate
// authorities, the proxies of its options, and no connect or read timeout.
//
// A request that has been written is never written again by the client: a connection that
// breaks after the request went out fails the send. Answer bodies are read up to 256 MiB.
// The client may be used from any thread of a multi-threaded executor, unless its options say
// the executor is serial.

#include "errors/result.h"
#include "http_client/proxy.h"
#include "http_client/request.h"
#include "http_client/response.h"
#include "http_client/send_error.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace quillbox::http_client {

namespace detail {
struct ClientCore;
}

struct ClientOptions {
  // Limit on the whole exchange, from connecting to the last byte of the body.
  std::optional<std::chrono::milliseconds> total_timeout;
  // Whether a connection goes back to the pool after its exchange.
  bool reuse_connections = true;
  // The proxies to use, parsed once and shared with every client given the same rules; by
  // default none, so every request goes direct.
  ProxyRules proxies;
  // Set when the client's executor runs one step at a time (an io_context run by one thread,
  // or a strand): connections then run on it directly, without a strand of their own.
  bool serial_executor = false;
};

class Client {
 public:
  // The client, or the description of why it could not be set up.
  static Result<std::shared_ptr<Client>> create(const boost::asio::any_io_executor& executor,
                                                ClientOptions options = {});

  // The executor given to `create`; each connection runs on a strand of its own of it, or on
  // it directly when it is serial.
  const boost::asio::any_io_executor& executor() const;
  // The options given to `create`.
  const ClientOptions& options() const;

  // For the client module itself: `create` makes the core, `send` uses it.
  explicit Client(std::shared_ptr<detail::ClientCore> core);
  const std::shared_ptr<detail::ClientCore>& core() const { return core_; }

 private:
  std::shared_ptr<detail::ClientCore> core_;
};

// The response, or why the request produced none.
using SendResult = Result<Response, SendError>;

// Sends the request on its client and completes once the final response's status line and
// headers have arrived (redirects followed), or with the send's failure. A request that
// failed while being built fails here at once, as does one whose scheme is neither http nor
// https, and one (or a redirect of one) that needs a proxy whose setting cannot be used. Throws
// boost::system::system_error (operation_aborted) when the awaiting coroutine is cancelled; the
// exchange is then abandoned and its connection closed, never pooled.
boost::asio::awaitable<SendResult> send(Request request);

}  // namespace quillbox::http_client
