/*
 * Reads environment variables into LoggingConfig and Config, and turns the parsed proxy rules into
 * warning texts. Each read goes through read_environment, so invalid UTF-8 counts as unset.
 * read_either records which name of a lower/upper-case pair gave the value, so a warning names
 * that variable.
 */
#include "main/config.h"

#include "main/environment.h"

#include <fmt/format.h>

namespace quillbox::program {
namespace {

constexpr std::string_view unusable_proxy_warning =
    "{} is not used: {}; requests it would carry fail with \"builder error\" instead of going "
    "direct";

struct Variable {
  const char* name;
  std::optional<std::string> value;
};

Variable read_either(const char* lower, const char* upper) {
  auto value = read_environment(lower);
  // A lower-case variable that is set wins, even when its value is empty. Otherwise the upper-case
  // name is recorded, whether or not it is set.
  if (value) return {lower, std::move(value)};
  return {upper, read_environment(upper)};
}

void add_warning(std::vector<std::string>& warnings, std::string_view variable,
                 const std::optional<std::string>& reason) {
  // No reason means the variable is unset or usable, and no warning is added.
  if (reason) warnings.push_back(fmt::format(unusable_proxy_warning, variable, *reason));
}

}  // namespace

LoggingConfig read_logging_config() {
  LoggingConfig logging;
  logging.no_color = read_environment("NO_COLOR");
  logging.filter = read_environment("QUILLBOX_LOG");
  return logging;
}

Config read_config(LoggingConfig logging) {
  Config config;
  config.logging = std::move(logging);
  config.gateway_url = read_environment("QUILLBOX_GATEWAY_URL").value_or(default_gateway_url);
  config.api_key = read_environment("QUILLBOX_API_KEY");
  // When unset, the transport is stdio.
  config.transport = read_environment("QUILLBOX_MCP_TRANSPORT").value_or("stdio");
  http_client::ProxySettings proxy;
  // http_proxy has no upper-case fallback here.
  proxy.http_proxy = read_environment("http_proxy");
  auto https_proxy = read_either("https_proxy", "HTTPS_PROXY");
  proxy.https_proxy = std::move(https_proxy.value);
  config.https_proxy_variable = https_proxy.name;
  proxy.no_proxy = read_either("no_proxy", "NO_PROXY").value;
  config.proxies = http_client::ProxyRules(proxy);
  return config;
}

bool selects_http(const std::string& transport) { return transport == "http"; }

std::vector<std::string> proxy_warnings(const Config& config) {
  std::vector<std::string> warnings;
  // unusable_setting takes false when paired with http_proxy and true when paired with the https
  // variable.
  add_warning(warnings, "http_proxy", config.proxies.unusable_setting(false));
  add_warning(warnings, config.https_proxy_variable, config.proxies.unusable_setting(true));
  return warnings;
}

}  // namespace quillbox::program
