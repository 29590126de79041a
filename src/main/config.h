#pragma once
// The configuration read once at start-up into one Config, in two steps so that logging is
// installed in between: the logging variables first, then the rest; and the warnings about it
// that the program logs before it serves.

#include "http_client/proxy.h"

#include <optional>
#include <string>
#include <vector>

namespace quillbox::program {

inline constexpr const char* default_gateway_url = "http://localhost:7878";

// The values of the logging variables, as log::install takes them.
struct LoggingConfig {
  std::optional<std::string> no_color;
  std::optional<std::string> filter;
};

struct Config {
  LoggingConfig logging;
  std::string gateway_url;
  std::optional<std::string> api_key;
  std::string transport;
  // The proxy variables, parsed once for every client of the process.
  http_client::ProxyRules proxies;
  // The variable that the https proxy setting was read from.
  std::string https_proxy_variable = "https_proxy";
};

// Reads NO_COLOR, then the filter variable QUILLBOX_LOG.
LoggingConfig read_logging_config();

// The configuration with `logging` as read first. Reads QUILLBOX_GATEWAY_URL, QUILLBOX_API_KEY
// and QUILLBOX_MCP_TRANSPORT, in that order, then the proxy variables: http_proxy, https_proxy
// (else HTTPS_PROXY) and no_proxy (else NO_PROXY), the lower-case name first as curl reads them.
Config read_config(LoggingConfig logging);

// Only the exact text "http" selects the streamable HTTP transport.
bool selects_http(const std::string& transport);

// One warning for each proxy variable that is set but names a proxy the gateway client cannot
// use: the variable, why, and that the requests it would carry fail. The variable's value,
// credentials included, is never repeated.
std::vector<std::string> proxy_warnings(const Config& config);

}  // namespace quillbox::program
