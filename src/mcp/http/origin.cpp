#include "mcp/http/origin.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cctype>
#include <string>

namespace quillbox::mcp {
namespace {

bool is_localhost(std::string_view host) {
  constexpr std::string_view name = "localhost";
  return std::equal(host.begin(), host.end(), name.begin(), name.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

bool is_loopback_ipv4(std::string_view host) {
  boost::system::error_code error;
  const auto address = boost::asio::ip::make_address_v4(std::string(host), error);
  return !error && address.to_bytes()[0] == 127;
}

bool is_loopback_ipv6(std::string_view host) {
  boost::system::error_code error;
  const auto address = boost::asio::ip::make_address_v6(std::string(host), error);
  return !error && address.is_loopback();
}

}  // namespace

bool is_loopback_origin(std::string_view origin) {
  const auto scheme_end = origin.find("://");
  if (scheme_end == std::string_view::npos) return false;
  auto authority = origin.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find('/'));
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    const auto rest = authority.substr(close + 1);
    return (rest.empty() || rest.starts_with(':')) &&
           is_loopback_ipv6(authority.substr(1, close - 1));
  }
  const auto host = authority.substr(0, authority.find(':'));
  return is_localhost(host) || is_loopback_ipv4(host);
}

}  // namespace quillbox::mcp
