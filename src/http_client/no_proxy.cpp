#include "http_client/no_proxy.h"

#include <boost/url/ipv4_address.hpp>
#include <boost/url/ipv6_address.hpp>

#include <algorithm>
#include <cctype>
#include <optional>

namespace urls = boost::urls;

namespace quillbox::http_client {
namespace {

std::string lower_case(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The canonical spelling of `text` when it is an IP address, an IPv6 one with or without
// brackets; nullopt for a name.
std::optional<std::string> ip_address(std::string_view text) {
  if (const auto v4 = urls::parse_ipv4_address(text)) return v4->to_string();
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  if (const auto v6 = urls::parse_ipv6_address(text)) return v6->to_string();
  return std::nullopt;
}

bool is_at_or_below(std::string_view host, std::string_view name) {
  if (host == name) return true;
  return host.size() > name.size() && host.ends_with(name) &&
         host[host.size() - name.size() - 1] == '.';
}

}  // namespace

NoProxy::NoProxy(std::string_view value) {
  while (!value.empty()) {
    const auto comma = std::min(value.find(','), value.size());
    auto entry = trim(value.substr(0, comma));
    value.remove_prefix(std::min(comma + 1, value.size()));
    if (entry == "*") {
      all_ = true;
    } else if (auto address = ip_address(entry)) {
      addresses_.push_back(std::move(*address));
    } else {
      if (entry.starts_with('.')) entry.remove_prefix(1);
      if (!entry.empty()) names_.push_back(lower_case(entry));
    }
  }
}

bool NoProxy::exempts(std::string_view host) const {
  if (all_) return true;
  if (const auto address = ip_address(host)) {
    return std::find(addresses_.begin(), addresses_.end(), *address) != addresses_.end();
  }
  const std::string name = lower_case(host);
  return std::any_of(names_.begin(), names_.end(),
                     [&name](const std::string& entry) { return is_at_or_below(name, entry); });
}

}  // namespace quillbox::http_client
