#include "mcp/protocol/client_message.h"

#include "json/json_write.h"

#include "json/typed_read.h"
#include "mcp/protocol/method_names.h"
#include "mcp/protocol/params_shape.h"

#include <fmt/format.h>

namespace quillbox::mcp {
namespace {

bool is_usable_id(const json::Value& id) { return id.is_string() || id.is_number_integer(); }

DecodeError invalid(std::string message, RequestId id = nullptr) {
  return DecodeError{invalid_request, "Invalid request: " + std::move(message), std::move(id)};
}

// The member `key` moved out of the message, which is read once and then dropped: a request's
// arguments reach the tool without a copy of their texts. Null when the message lacks it.
json::Value take_member(json::Value& message, const std::string& key) {
  auto& members = message.get_ref<json::Value::object_t&>();
  const auto found = members.find(key);
  return found == members.end() ? json::Value() : std::move(found->second);
}

ClientMessage decode_request(json::Value& message, std::string method) {
  const auto& id = message.at("id");
  if (!is_usable_id(id)) return invalid("\"id\" must be a string or an integer");
  if (!is_client_request_method(method)) {
    return DecodeError{method_not_found, method, id};
  }
  auto params = take_member(message, "params");
  if (auto checked = check_request_params(method, params); !checked) {
    return DecodeError{invalid_params,
                       fmt::format("Invalid params for {}: {}", method, checked.error()), id};
  }
  return ClientRequest{take_member(message, "id"), std::move(method), std::move(params)};
}

// A message of a method MCP does not define, sent without an id or named as a notification,
// is the client's own business: it is dropped whatever else it holds or lacks.
bool is_dropped(bool has_id, std::string_view method) {
  return !is_mcp_method(method) && (!has_id || method.starts_with("notifications/"));
}

ClientMessage decode_notification(json::Value& message, std::string method) {
  if (!is_client_notification_method(method)) {
    return invalid(fmt::format("{} is not a client notification", method));
  }
  auto params = take_member(message, "params");
  if (auto checked = check_notification_params(method, params); !checked) {
    return invalid(fmt::format("params of {}: {}", method, checked.error()));
  }
  return ClientNotification{std::move(method), std::move(params)};
}

ClientMessage decode_object(json::Value& message) {
  const bool has_id = message.contains("id");
  const auto& method = json::member(message, "method");
  const RequestId usable_id =
      has_id && is_usable_id(message.at("id")) ? message.at("id") : RequestId(nullptr);
  if (method.is_string() && is_dropped(has_id, method.get_ref<const std::string&>())) {
    return Dropped{};
  }
  if (json::text_or(json::member(message, "jsonrpc"), "") != "2.0") {
    return invalid("\"jsonrpc\" must be \"2.0\"", usable_id);
  }
  if (method.is_string()) {
    auto name = method.get<std::string>();
    if (!has_id) return decode_notification(message, std::move(name));
    return decode_request(message, std::move(name));
  }
  if (!method.is_null()) return invalid("\"method\" must be a string", usable_id);
  if (has_id && (message.contains("result") || message.contains("error"))) return ClientReply{};
  return invalid("neither a request, a notification nor a response", usable_id);
}

}  // namespace

ClientMessage decode_client_message(std::string_view line) {
  auto value = json::parse(line);
  if (!value) return DecodeError{parse_error, "Parse error: the line is not JSON", nullptr};
  if (!value->is_object()) return invalid("a message must be a JSON object");
  return decode_object(*value);
}

std::string describe(const ClientMessage& message) {
  return std::visit(
      [](const auto& m) -> std::string {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, ClientRequest>) {
          return json::write_json(
              nlohmann::json{{"id", m.id}, {"method", m.method}, {"params", m.params}});
        } else if constexpr (std::is_same_v<T, ClientNotification>) {
          return json::write_json(nlohmann::json{{"method", m.method}, {"params", m.params}});
        } else if constexpr (std::is_same_v<T, ClientReply>) {
          return "a response";
        } else if constexpr (std::is_same_v<T, Dropped>) {
          return "a message of no known kind";
        } else {
          return m.message;
        }
      },
      message);
}

}  // namespace quillbox::mcp
