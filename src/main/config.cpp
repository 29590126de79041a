#include "main/config.h"

#include "main/environment.h"

namespace quillbox {

Config read_config() {
  Config config;
  config.gateway_url = read_environment("QUILLBOX_GATEWAY_URL").value_or(default_gateway_url);
  config.api_key = read_environment("QUILLBOX_API_KEY");
  config.transport = read_environment("QUILLBOX_MCP_TRANSPORT").value_or("stdio");
  return config;
}

bool selects_http(const std::string& transport) { return transport == "http"; }

}  // namespace quillbox
