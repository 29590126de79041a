#pragma once
// What the program is configured with to reach the knowledge gateway: its base address, the
// optional bearer key, and the proxy rules, parsed once at start-up, that every client of every
// session shares.

#include "http_client/proxy.h"

#include <optional>
#include <string>

namespace quillbox::tools {

struct GatewaySettings {
  std::string url;
  std::optional<std::string> api_key;
  // By default none: every request goes direct.
  http_client::ProxyRules proxies;
};

}  // namespace quillbox::tools
