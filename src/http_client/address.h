#pragma once
// A gateway address taken apart for sending: whether it uses TLS, where to connect, what the
// Host header and the request line carry, and the credentials it holds. Parsing accepts what
// a browser's address bar would: in the path, query and credentials, blanks, control and
// non-ASCII bytes are percent-encoded; the path is kept as written, dot segments included.
// Only absolute http and https addresses with a host are accepted. The host is an IPv4 address,
// a bracketed IPv6 address, or a name that, its percent-escapes decoded, holds no blank, no
// control byte and none of "# % / : < > ? @ [ \ ] ^ |", as the URL rules have it; its non-ASCII
// bytes are kept, resolved as they are and percent-encoded in the Host header.

#include "errors/result.h"
#include "http_client/send_error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::http_client {

struct Address {
  // The whole address in its parsed form: scheme and host in lower case, "/" for an empty
  // path; this is the text that send errors name.
  std::string text;
  bool tls = false;
  // The host to resolve: a name, or an IP address without brackets.
  std::string host;
  std::uint16_t port = 0;
  // "host" or "host:port", as the address writes them.
  std::string host_header;
  // Path and query, as they go on the request line.
  std::string target;
  // Decoded user name and password, when the address holds credentials.
  std::optional<std::string> user;
  std::optional<std::string> password;
  bool operator==(const Address&) const = default;
};

// The address, or the failure that keeps it from being sent: a "builder error" without
// address for a text that is not an absolute URL with a usable host and a valid port, one
// naming the address for a scheme other than http and https.
Result<Address, SendError> parse_address(std::string_view text);

// The address that a redirect's `location` names, resolved against `base`, or nullopt when
// it cannot be parsed or resolved.
std::optional<std::string> resolve_location(const Address& base, std::string_view location);

// Same scheme, host and port.
bool same_origin(const Address& a, const Address& b);

}  // namespace quillbox::http_client
