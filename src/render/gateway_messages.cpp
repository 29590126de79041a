/*
 * Formats the two texts returned to the model when the gateway fails. One reports an HTTP status
 * with its body; the other covers a failed connection and ends with the command that starts the
 * gateway.
 */
#include "render/gateway_messages.h"

#include <fmt/format.h>

namespace quillbox::render {

std::string gateway_error_message(std::uint16_t status, std::string_view body) {
  if (body.empty()) return fmt::format("gateway returned {}: no body", status);
  return fmt::format("gateway returned {}: {}", status, body);
}

std::string gateway_unreachable_message(std::string_view gateway_url) {
  return fmt::format(
      "Quillbox gateway unreachable at {}. The knowledge base is offline \u2014 no context lost, "
      "but nothing will be recalled or ingested. Start it with:\n"
      "docker compose -f deploy/docker-compose.yml up -d",
      gateway_url);
}

}  // namespace quillbox::render
