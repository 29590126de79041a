/*
 * Handles the maintenance tools: deleting a capsule, reporting gateway health and exporting.
 * Forget validates the id, sends a DELETE to the encoded path and maps 200, 204 and 404 to fixed
 * texts. Status fetches the readiness endpoint and leaves the rendering to render_status. The
 * export tool never contacts the gateway and always answers with the same text.
 */
#include "server/maintenance_tools.h"

#include "gateway/request.h"
#include "gateway/url_encoding.h"
#include "server/checks.h"
#include "render/gateway_messages.h"
#include "render/render_status.h"
#include "server/gateway_call.h"
#include "server/tool_server.h"

#include <string_view>

namespace asio = boost::asio;

namespace quillbox {
namespace {

constexpr std::string_view capsules_path = "/api/v1/capsules/";
constexpr std::string_view health_path = "/health/ready";
constexpr std::string_view capsule_deleted = "Capsule deleted successfully.";
constexpr std::string_view capsule_not_found = "Capsule not found.";
constexpr std::string_view export_unavailable =
    "quillbox_pkx_export requires direct database access and is only available on the hosted "
    "MCP server, not in this client build";

}  // namespace

asio::awaitable<std::string> handle_forget(const ToolServer& server, ForgetParams params) {
  if (auto checked = validate_capsule_id(params.capsule_id); !checked.ok()) {
    co_return checked.error();
  }
  // Encoded as one segment, so an id holding "/", "?", "#" or dots stays inside the path.
  const std::string path =
      std::string(capsules_path) + gateway::encode_path_segment(params.capsule_id);
  // path is captured by reference and stays alive in the coroutine frame across every attempt.
  auto called = co_await call_gateway(server.gateway_url, [&server, &path] {
    return gateway::delete_request(server.http_client, server.gateway_url, path, server.api_key);
  });
  if (auto* text = std::get_if<std::string>(&called)) co_return std::move(*text);
  const auto& reply = std::get<GatewayReply>(called);
  // Both 200 and 204 count as a deletion; any other status apart from 404 gives the gateway error
  // text.
  if (reply.status == 200 || reply.status == 204) co_return std::string(capsule_deleted);
  if (reply.status == 404) co_return std::string(capsule_not_found);
  co_return gateway_error_message(reply.status, reply.body);
}

asio::awaitable<std::string> handle_status(const ToolServer& server, StatusParams) {
  auto called = co_await call_gateway(server.gateway_url, [&server] {
    // The request carries no query or body, only the API key.
    auto request =
        gateway::start_request(server.http_client, gateway::Method::get,
                               gateway::request_address(server.gateway_url, health_path));
    return gateway::apply_api_key(std::move(request), server.api_key);
  });
  if (auto* text = std::get_if<std::string>(&called)) co_return std::move(*text);
  const auto& reply = std::get<GatewayReply>(called);
  // The status is not checked here because render_status also renders answers up to 599, such as a
  // 503 health body.
  co_return render_status(reply.status, reply.body);
}

// Takes no parameters and sends no request.
asio::awaitable<std::string> handle_pkx_export() { co_return std::string(export_unavailable); }

}  // namespace quillbox
