#pragma once
// Which proxy, if any, carries a request to the gateway, decided as the usual environment
// variables mean it: `http_proxy` for http addresses, `https_proxy` for https addresses, and
// `no_proxy` naming the hosts reached directly. The program reads those variables once at
// start-up and hands them over with `use_proxy_settings`; nothing here reads the environment.

#include "gateway/address.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::gateway {

struct ProxySettings {
  // "[http://][user:password@]host[:port]"; absent or empty: no proxy for that scheme.
  std::optional<std::string> http_proxy;
  std::optional<std::string> https_proxy;
  // Comma-separated host names and domain suffixes (a leading "." optional), or "*" for all.
  std::optional<std::string> no_proxy;
};

// The settings of every client created afterwards whose options name none. Called once at
// start-up, before the first client exists.
void use_proxy_settings(ProxySettings settings);
const ProxySettings& process_proxy_settings();

struct Proxy {
  // Where to connect.
  Address address;
  // "Basic <base64 of user:password>" when the proxy's address holds credentials.
  std::optional<std::string> authorization;
};

// The settings parsed once for a client.
class ProxyRules {
 public:
  explicit ProxyRules(const ProxySettings& settings);

  // The proxy for `target`, or nullptr for a direct connection. A proxy address that does not
  // parse counts as none.
  const Proxy* proxy_for(const Address& target) const;

 private:
  bool bypasses(std::string_view host) const;

  std::optional<Proxy> http_;
  std::optional<Proxy> https_;
  std::string no_proxy_;
};

}  // namespace quillbox::gateway
