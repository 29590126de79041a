#include "http_client/address.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace urls = boost::urls;

namespace quillbox::http_client {
namespace {

bool needs_encoding(unsigned char byte) {
  return byte <= 0x20 || byte >= 0x7F ||
         std::string_view("\"<>\\^`{|}").find(byte) != std::string_view::npos;
}

std::string percent_encode_unsafe_bytes(std::string_view text) {
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (!needs_encoding(byte)) {
      out += c;
      continue;
    }
    out += '%';
    out += hex_digits[byte >> 4];
    out += hex_digits[byte & 0x0F];
  }
  return out;
}

// The port the address names, its scheme's default when it names none, or nullopt when the
// port is not a number from 1 to 65535.
std::optional<std::uint16_t> port_of(const urls::url_view& url, bool tls) {
  const std::string_view text = url.port();
  if (text.empty()) return tls ? 443 : 80;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Bytes that a host name never holds once its percent-escapes are decoded, as the URL rules
// forbid them in a domain: blanks, control bytes, "%" and the delimiters of an address.
// Non-ASCII bytes are not among them.
bool is_forbidden_in_host_name(unsigned char byte) {
  return byte <= 0x20 || byte == 0x7F ||
         std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(byte)) != std::string_view::npos;
}

bool is_usable_host_name(const std::string& name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return is_forbidden_in_host_name(static_cast<unsigned char>(c));
  });
}

// Boost.URL takes whatever follows the host or port up to "/", "?" or "#" as the path
// ("http://gw:80x" has the path "x"), so a host or port that runs on into other bytes shows as a
// path that does not start with "/".
bool authority_ends_cleanly(const urls::url_view& url) {
  const auto path = url.encoded_path();
  return path.empty() || path.starts_with('/');
}

// An IPv4 address, a bracketed IPv6 address, or a name without forbidden bytes; a bracketed
// literal of a future IP version names nothing to connect to.
bool has_usable_host(const urls::url_view& url) {
  if (!authority_ends_cleanly(url)) return false;
  switch (url.host_type()) {
  case urls::host_type::ipv4:
  case urls::host_type::ipv6:
    return true;
  case urls::host_type::name:
    return is_usable_host_name(url.host_name());
  case urls::host_type::none:
  case urls::host_type::ipvfuture:
    break;
  }
  return false;
}

void take_credentials(const urls::url_view& url, Address& address) {
  if (!url.has_userinfo()) return;
  address.user = url.user();
  if (url.has_password()) address.password = url.password();
}

}  // namespace

Result<Address, SendError> parse_address(std::string_view text) {
  const SendError unparsable{SendErrorKind::builder, std::nullopt};
  // Most addresses need no byte encoded, and are parsed where they stand.
  const bool clean = std::none_of(text.begin(), text.end(), [](char c) {
    return needs_encoding(static_cast<unsigned char>(c));
  });
  const std::string encoded = clean ? std::string() : percent_encode_unsafe_bytes(text);
  const auto parsed = urls::parse_uri(clean ? text : std::string_view(encoded));
  if (!parsed || !parsed->has_authority() || !has_usable_host(*parsed)) return unparsable;
  urls::url url(*parsed);
  url.normalize_scheme();
  url.normalize_authority();
  if (url.encoded_path().empty()) url.set_path_absolute(true);
  const auto scheme = url.scheme_id();
  if (scheme != urls::scheme::http && scheme != urls::scheme::https) {
    return SendError{SendErrorKind::builder, std::string(url.buffer())};
  }
  Address address;
  address.tls = scheme == urls::scheme::https;
  const auto port = port_of(url, address.tls);
  if (!port) return unparsable;
  address.text = std::string(url.buffer());
  address.host = url.host_address();
  address.port = *port;
  address.host_header = url.has_port() && !url.port().empty()
                            ? std::string(url.encoded_host_and_port())
                            : std::string(url.encoded_host());
  address.target = std::string(url.encoded_target());
  take_credentials(url, address);
  return address;
}

std::optional<std::string> resolve_location(const Address& base, std::string_view location) {
  const std::string encoded = percent_encode_unsafe_bytes(location);
  const auto reference = urls::parse_uri_reference(encoded);
  const auto base_url = urls::parse_uri(base.text);
  if (!reference || !base_url) return std::nullopt;
  urls::url resolved;
  if (!urls::resolve(*base_url, *reference, resolved)) return std::nullopt;
  resolved.remove_fragment();
  return std::string(resolved.buffer());
}

bool same_origin(const Address& a, const Address& b) {
  return a.tls == b.tls && a.host == b.host && a.port == b.port;
}

}  // namespace quillbox::http_client
