/*
 * Turns ProxySettings into per-client ProxyRules. Each proxy string is parsed once into an Address
 * with optional Basic credentials. The no_proxy list is stored lowercased and is split again on
 * every lookup. proxy_for picks the proxy by the target's scheme and returns null when the host
 * matches a no_proxy entry. The process-wide settings live in a function-local static that
 * use_proxy_settings overwrites.
 */
#include "gateway/proxy.h"

#include "gateway/base64.h"

#include <algorithm>
#include <cctype>

namespace quillbox::gateway {
namespace {

ProxySettings& settings_of_process() {
  static ProxySettings settings;
  return settings;
}

std::optional<Proxy> parse_proxy(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  const bool has_scheme = text->find("://") != std::string::npos;
  auto parsed = parse_address(has_scheme ? *text : "http://" + *text);
  auto* address = std::get_if<Address>(&parsed);
  // The proxy itself is spoken to in plain HTTP; a TLS proxy is not supported.
  if (!address || address->tls) return std::nullopt;
  Proxy proxy{std::move(*address), std::nullopt};
  if (proxy.address.user) {
    proxy.authorization =
        basic_credentials(*proxy.address.user, proxy.address.password.value_or(""));
  }
  return proxy;
}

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

// Matches the host itself or a subdomain on a dot boundary. Both ".example.com" and "example.com"
// match "example.com" and "a.example.com", but not "badexample.com". An empty entry matches
// nothing.
bool matches_entry(std::string_view host, std::string_view entry) {
  if (entry.starts_with('.')) entry.remove_prefix(1);
  if (entry.empty()) return false;
  if (host == entry) return true;
  return host.size() > entry.size() && host.ends_with(entry) &&
         host[host.size() - entry.size() - 1] == '.';
}

}  // namespace

void use_proxy_settings(ProxySettings settings) { settings_of_process() = std::move(settings); }

const ProxySettings& process_proxy_settings() { return settings_of_process(); }

ProxyRules::ProxyRules(const ProxySettings& settings)
    : http_(parse_proxy(settings.http_proxy)), https_(parse_proxy(settings.https_proxy)),
      no_proxy_(lower_case(settings.no_proxy.value_or(""))) {}

const Proxy* ProxyRules::proxy_for(const Address& target) const {
  const auto& proxy = target.tls ? https_ : http_;
  // The host is lowercased to compare with no_proxy_, which was lowercased at construction.
  if (!proxy || bypasses(lower_case(target.host))) return nullptr;
  return &*proxy;
}

bool ProxyRules::bypasses(std::string_view host) const {
  std::string_view rest = no_proxy_;
  while (!rest.empty()) {
    // For the last entry, comma equals rest.size(). The clamped remove_prefix then empties rest
    // instead of running past its end.
    const auto comma = std::min(rest.find(','), rest.size());
    const auto entry = trim(rest.substr(0, comma));
    rest.remove_prefix(std::min(comma + 1, rest.size()));
    if (entry == "*" || matches_entry(host, entry)) return true;
  }
  return false;
}

}  // namespace quillbox::gateway
