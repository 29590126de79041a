#include "http_client/proxy.h"

#include "http_client/base64.h"

#include <fmt/format.h>

namespace quillbox::http_client {
namespace {

constexpr std::string_view unsupported_scheme = "the scheme \"{}\" is not supported (only http "
                                                "proxies are)";
constexpr std::string_view not_a_proxy_address = "its value is not a proxy address";

Failure unsupported(std::string_view scheme) {
  return fail(fmt::format(unsupported_scheme, scheme));
}

// An address's failure names the address only for a scheme other than http and https; only
// that scheme is repeated, never the rest, which may hold credentials.
Failure unusable(const SendError& failure) {
  if (!failure.url) return fail(std::string(not_a_proxy_address));
  return unsupported(std::string_view(*failure.url).substr(0, failure.url->find(':')));
}

}  // namespace

Result<std::optional<Proxy>> parse_proxy(const std::optional<std::string>& setting) {
  if (!setting || setting->empty()) return std::optional<Proxy>();
  const bool has_scheme = setting->find("://") != std::string::npos;
  auto parsed = parse_address(has_scheme ? *setting : "http://" + *setting);
  if (!parsed) return unusable(parsed.error());
  auto& address = *parsed;
  if (address.tls) return unsupported("https");
  Proxy proxy{std::move(address), std::nullopt};
  if (proxy.address.user) {
    proxy.authorization =
        basic_credentials(*proxy.address.user, proxy.address.password.value_or(""));
  }
  return std::optional<Proxy>(std::move(proxy));
}

struct ProxyRules::Parsed {
  Result<std::optional<Proxy>> http;
  Result<std::optional<Proxy>> https;
  NoProxy no_proxy;

  const Result<std::optional<Proxy>>& setting_for(bool tls) const { return tls ? https : http; }
};

ProxyRules::ProxyRules(const ProxySettings& settings)
    : parsed_(std::make_shared<const Parsed>(Parsed{parse_proxy(settings.http_proxy),
                                                    parse_proxy(settings.https_proxy),
                                                    NoProxy(settings.no_proxy.value_or(""))})) {}

Result<const Proxy*> ProxyRules::proxy_for(const Address& target) const {
  if (!parsed_) return nullptr;
  const auto& proxy = parsed_->setting_for(target.tls);
  if ((proxy && !*proxy) || parsed_->no_proxy.exempts(target.host)) return nullptr;
  if (!proxy) return fail(proxy.error());
  return &**proxy;
}

std::optional<std::string> ProxyRules::unusable_setting(bool tls) const {
  if (!parsed_) return std::nullopt;
  const auto& proxy = parsed_->setting_for(tls);
  if (proxy) return std::nullopt;
  return proxy.error();
}

}  // namespace quillbox::http_client
