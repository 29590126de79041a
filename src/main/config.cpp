#include "main/config.h"

#include "main/environment.h"

namespace quillbox {
namespace {

std::optional<std::string> read_either(const char* lower, const char* upper) {
  auto value = read_environment(lower);
  return value ? value : read_environment(upper);
}

}  // namespace

Config read_config() {
  Config config;
  config.gateway_url = read_environment("QUILLBOX_GATEWAY_URL").value_or(default_gateway_url);
  config.api_key = read_environment("QUILLBOX_API_KEY");
  config.transport = read_environment("QUILLBOX_MCP_TRANSPORT").value_or("stdio");
  config.proxy.http_proxy = read_environment("http_proxy");
  config.proxy.https_proxy = read_either("https_proxy", "HTTPS_PROXY");
  config.proxy.no_proxy = read_either("no_proxy", "NO_PROXY");
  return config;
}

bool selects_http(const std::string& transport) { return transport == "http"; }

}  // namespace quillbox
