#pragma once
// The configuration read once at start-up, after logging is installed, and the warnings about
// it that the program logs before it serves.

#include "http_client/proxy.h"

#include <optional>
#include <string>
#include <vector>

namespace quillbox::program {

inline constexpr const char* default_gateway_url = "http://localhost:7878";

struct Config {
  std::string gateway_url;
  std::optional<std::string> api_key;
  std::string transport;
  // The proxy variables, parsed once for every client of the process.
  http_client::ProxyRules proxies;
  // The variable that the https proxy setting was read from.
  std::string https_proxy_variable = "https_proxy";
};

// Reads QUILLBOX_GATEWAY_URL, QUILLBOX_API_KEY and QUILLBOX_MCP_TRANSPORT, in that order, then
// the proxy variables: http_proxy, https_proxy (else HTTPS_PROXY) and no_proxy (else NO_PROXY),
// the lower-case name first as curl reads them.
Config read_config();

// Only the exact text "http" selects the streamable HTTP transport.
bool selects_http(const std::string& transport);

// One warning for each proxy variable that is set but names a proxy the gateway client cannot
// use: the variable, why, and that the requests it would carry fail. The variable's value,
// credentials included, is never repeated.
std::vector<std::string> proxy_warnings(const Config& config);

}  // namespace quillbox::program
