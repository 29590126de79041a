#pragma once
// Which proxy, if any, carries a request to its server, decided as the usual environment
// variables mean it: `http_proxy` for http addresses, `https_proxy` for https addresses, and
// `no_proxy` naming the hosts reached directly. The program reads those variables once at
// start-up, parses them once into ProxyRules and hands those to its clients through their
// options; nothing here reads the environment.
//
// This client speaks to a proxy in plain HTTP only. A proxy setting that is set but names
// anything else (an https or socks proxy, or a text that is not a proxy address) never lets a
// request go direct: every request that it would carry fails before anything is sent.

#include "errors/result.h"
#include "http_client/address.h"
#include "http_client/no_proxy.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::http_client {

struct ProxySettings {
  // "[http://][user:password@]host[:port]"; absent or empty: no proxy for that scheme.
  std::optional<std::string> http_proxy;
  std::optional<std::string> https_proxy;
  // The hosts reached directly, as `NoProxy` reads them.
  std::optional<std::string> no_proxy;
};

struct Proxy {
  // Where to connect.
  Address address;
  // "Basic <base64 of user:password>" when the proxy's address holds credentials.
  std::optional<std::string> authorization;
};

// The proxy that one setting names, nullopt when it is absent or empty, or the failure that
// says why it cannot be used, in words that never repeat the setting's credentials:
// "the scheme "socks5" is not supported (only http proxies are)" or "its value is not a proxy
// address".
Result<std::optional<Proxy>> parse_proxy(const std::optional<std::string>& setting);

// The settings parsed once. Copies share the parsed settings, which never change, so one
// ProxyRules may be handed to any number of clients on any threads.
class ProxyRules {
 public:
  // No proxy at all: every request goes direct.
  ProxyRules() = default;
  explicit ProxyRules(const ProxySettings& settings);

  // The proxy for `target`, nullptr for a direct connection, or a failure when the setting for
  // the target's scheme cannot be used and `no_proxy` does not exempt the target: such a
  // request must not be sent at all.
  Result<const Proxy*> proxy_for(const Address& target) const;

  // Why the setting for http addresses (for https addresses when `tls` is set) cannot be used,
  // in the words of `parse_proxy`; nullopt when it is absent, empty or usable.
  std::optional<std::string> unusable_setting(bool tls) const;

 private:
  struct Parsed;
  std::shared_ptr<const Parsed> parsed_;
};

}  // namespace quillbox::http_client
