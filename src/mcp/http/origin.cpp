/*
 * Decides whether Host and Origin values name this machine. A host must begin with a loopback
 * name, matched in any case, and be followed by nothing or by a colon and a port. An origin is an
 * http or https scheme followed by exactly such a host.
 */
#include "mcp/http/origin.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quillbox::mcp {
namespace {

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  return std::equal(text.begin(), text.end(), lower.begin(), lower.end(), [](char a, char b) {
    // Only `text` is folded to lower case, so `lower` must already be lower case.
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

bool is_port(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return false;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // With at most five digits, stoul cannot overflow; "65536" passes the digit check and fails
  // here.
  return std::stoul(std::string(digits)) <= 65535;
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  constexpr std::array<std::string_view, 3> names = {"localhost", "127.0.0.1", "[::1]"};
  return std::any_of(names.begin(), names.end(), [host](std::string_view name) {
    if (host.size() < name.size() || !equals_ignoring_case(host.substr(0, name.size()), name)) {
      return false;
    }
    const auto port = host.substr(name.size());
    // With "localhost:8080" the rest is ":8080", which is accepted; with "localhost.evil" it is
    // ".evil", and with "localhost:" the port is empty, so both are refused.
    return port.empty() || (port.front() == ':' && is_port(port.substr(1)));
  });
}

bool is_loopback_origin(std::string_view origin) {
  constexpr std::array<std::string_view, 2> schemes = {"http://", "https://"};
  return std::any_of(schemes.begin(), schemes.end(), [origin](std::string_view scheme) {
    return origin.size() > scheme.size() &&
           equals_ignoring_case(origin.substr(0, scheme.size()), scheme) &&
           is_loopback_host(origin.substr(scheme.size()));
  });
}

}  // namespace quillbox::mcp
