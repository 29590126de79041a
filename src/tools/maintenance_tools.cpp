/*
 * Holds the forget, status and export handlers. Forget checks the capsule id, then sends a DELETE
 * through the gateway's del, with the id encoded into the path. Status sends a GET to the
 * readiness path and renders whatever status comes back. Export answers with its fixed text and
 * sends nothing.
 */
#include "tools/maintenance_tools.h"

#include "http_client/url_encoding.h"
#include "render/gateway_messages.h"
#include "render/render_status.h"
#include "tools/checks.h"
#include "tools/gateway.h"

#include <string_view>

namespace asio = boost::asio;

namespace quillbox::tools {
namespace {

constexpr std::string_view capsules_path = "/api/v1/capsules/";
constexpr std::string_view health_path = "/health/ready";
constexpr std::string_view capsule_deleted = "Capsule deleted successfully.";
constexpr std::string_view capsule_not_found = "Capsule not found.";
constexpr std::string_view export_unavailable =
    "quillbox_pkx_export requires direct database access and is only available on the hosted "
    "MCP server, not in this client build";

std::string forget_answer(const GatewayReply& reply) {
  // Both 200 and 204 count as a deletion. Another 2xx status, such as 202, gets the gateway error
  // message instead.
  if (reply.status == 200 || reply.status == 204) return std::string(capsule_deleted);
  // A 404 gets its own fixed text instead of the general error message.
  if (reply.status == 404) return std::string(capsule_not_found);
  return render::gateway_error_message(reply.status, reply.body);
}

std::string status_answer(const GatewayReply& reply) {
  return render::render_status(reply.status, reply.body);
}

}  // namespace

asio::awaitable<ToolText> handle_forget(const Gateway& gateway, params::ForgetParams params) {
  // An id that fails the check is answered at once, before any request is built.
  if (auto checked = validate_capsule_id(params.capsule_id); !checked)
    return answer_at_once(checked.error());
  // Encoded as one segment, so an id holding "/", "?", "#" or dots stays inside the path.
  return gateway.del(std::string(capsules_path) +
                         http_client::encode_path_segment(params.capsule_id),
                     {}, forget_answer);
}

asio::awaitable<ToolText> handle_status(const Gateway& gateway, params::StatusParams) {
  // The readiness check sends no query pairs, and the renderer receives every status, not just
  // successes.
  return gateway.get(health_path, {}, status_answer);
}

asio::awaitable<ToolText> handle_pkx_export() { co_return std::string(export_unavailable); }

}  // namespace quillbox::tools
