#pragma once
// Sending to the knowledge gateway under the retry rule: at most two attempts with one
// 2-second pause between them, for a connection that could not be set up, a timeout, or a
// gateway answering 502, 503 or 504. The tool handlers reach it through Gateway's calls.

#include "errors/result.h"
#include "http_client/client.h"

#include <boost/asio/awaitable.hpp>

#include <concepts>
#include <string_view>
#include <type_traits>

namespace quillbox::tools {

// Returns a fresh, complete request each time it is called, so that a retry is a real
// second request (a new address text, body and, for deletes, client). It refers to the
// callable it was made from, which must outlive the send: a lambda written in the call, as
//
//   co_await send_with_retry(url, [&] { return build(call); });
//
// lives until the send ends. The builder is two pointers; the callable is neither copied nor
// stored, so a call allocates nothing for it.
class RequestBuilder {
 public:
  template <typename Build>
  requires(!std::same_as<std::remove_cvref_t<Build>, RequestBuilder> &&
           std::is_invocable_r_v<http_client::Request, const Build&>)
      // Implicit, so that a lambda is passed as it is.
      RequestBuilder(const Build& build)
      : build_(&build),
        call_([](const void* build) { return (*static_cast<const Build*>(build))(); }) {}

  http_client::Request operator()() const { return call_(build_); }

 private:
  const void* build_;
  http_client::Request (*call_)(const void* build);
};

// A connection that could not be set up, or a timeout.
bool is_retryable_send_error(const http_client::SendError& error);

// A response (its body not read yet), or the finished text that ends the tool call.
// `gateway_url` is only used for the unreachable text and must outlive the call. Abandoning
// the call (cancelling or destroying the awaiting coroutine) abandons the request in flight
// or the pause in progress.
boost::asio::awaitable<Result<http_client::Response>> send_with_retry(std::string_view gateway_url,
                                                                      RequestBuilder build);

}  // namespace quillbox::tools
