/*
 * Tells method names apart with three fixed tables: requests a client may send, notifications a
 * client may send, and methods MCP defines for the server's side. Each test is a linear search,
 * and is_mcp_method is the union of all three tables.
 */
#include "mcp/protocol/method_names.h"

#include <algorithm>
#include <array>

namespace quillbox::mcp {
namespace {

constexpr std::array<std::string_view, 13> client_requests = {
    "initialize",
    "ping",
    "completion/complete",
    "logging/setLevel",
    "prompts/get",
    "prompts/list",
    "resources/list",
    "resources/templates/list",
    "resources/read",
    "resources/subscribe",
    "resources/unsubscribe",
    "tools/call",
    "tools/list",
};

constexpr std::array<std::string_view, 4> client_notifications = {
    "notifications/initialized",
    "notifications/cancelled",
    "notifications/progress",
    "notifications/roots/list_changed",
};

constexpr std::array<std::string_view, 7> server_methods = {
    "sampling/createMessage",
    "roots/list",
    "notifications/message",
    "notifications/resources/updated",
    "notifications/resources/list_changed",
    "notifications/tools/list_changed",
    "notifications/prompts/list_changed",
};

// A linear find, which is enough for tables of at most thirteen names.
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view method) {
  return std::find(names.begin(), names.end(), method) != names.end();
}

}  // namespace

bool is_client_request_method(std::string_view method) { return contains(client_requests, method); }

bool is_client_notification_method(std::string_view method) {
  return contains(client_notifications, method);
}

// Server-side names count too, so a client message named "roots/list" is not dropped. With an id
// it decodes to method_not_found, and without one to an invalid notification.
bool is_mcp_method(std::string_view method) {
  return contains(client_requests, method) || contains(client_notifications, method) ||
         contains(server_methods, method);
}

}  // namespace quillbox::mcp
