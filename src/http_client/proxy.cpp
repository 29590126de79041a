#include "http_client/proxy.h"

#include "http_client/base64.h"

#include <fmt/format.h>

namespace quillbox::http_client {
namespace {

constexpr std::string_view unsupported_scheme = "the scheme \"{}\" is not supported (only http "
                                                "proxies are)";
constexpr std::string_view not_a_proxy_address = "its value is not a proxy address";

ProxySettings& settings_of_process() {
  static ProxySettings settings;
  return settings;
}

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

void use_proxy_settings(ProxySettings settings) { settings_of_process() = std::move(settings); }

const ProxySettings& process_proxy_settings() { return settings_of_process(); }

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

ProxyRules::ProxyRules(const ProxySettings& settings)
    : http_(parse_proxy(settings.http_proxy)), https_(parse_proxy(settings.https_proxy)),
      no_proxy_(settings.no_proxy.value_or("")) {}

Result<const Proxy*> ProxyRules::proxy_for(const Address& target) const {
  const auto& proxy = target.tls ? https_ : http_;
  if ((proxy && !*proxy) || no_proxy_.exempts(target.host)) return nullptr;
  if (!proxy) return fail(proxy.error());
  return &**proxy;
}

}  // namespace quillbox::http_client
