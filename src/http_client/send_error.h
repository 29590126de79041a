#pragma once
// Why a request produced no response.

#include <optional>
#include <string>

namespace quillbox::http_client {

enum class SendErrorKind {
  // The request could not be built (bad address, bad header value); nothing was sent.
  builder,
  // No connection could be set up: resolution, TCP connect, proxy or TLS handshake failed.
  connect,
  // A total timeout expired, or the operating system reported a timed-out connection.
  timeout,
  // The connection was set up but the exchange failed: closed early, broken, not HTTP.
  request,
  // A redirect could not be followed: too many in a row, or an unusable location.
  redirect,
};

struct SendError {
  SendErrorKind kind;
  // The request's full address, when the failure concerns one.
  std::optional<std::string> url;

  // One line: "builder error", "error sending request" or "error following redirect", then
  // " for url (<address>)" when there is an address, its password shown as "***".
  std::string description() const;
};

}  // namespace quillbox::http_client
