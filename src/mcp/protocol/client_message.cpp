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

// The members that decoding reads, found in one walk over the message: a handful of members,
// where one walk is cheaper than a lookup of each. The message is read once and then dropped, so
// that what a request carries is moved out of it rather than copied: its id, its method name,
// and arguments whose texts reach the tool as the reader made them.
struct Envelope {
  json::Value* id = nullptr;
  json::Value* method = nullptr;
  const json::Value* version = nullptr;
  json::Value* params = nullptr;
  bool has_outcome = false;  // "result" or "error"
};

Envelope read_envelope(json::Value::object_t& members) {
  Envelope envelope;
  for (auto& [key, value] : members) {
    const std::string_view name = key;
    if (name == "id") {
      envelope.id = &value;
    } else if (name == "method") {
      envelope.method = &value;
    } else if (name == "jsonrpc") {
      envelope.version = &value;
    } else if (name == "params") {
      envelope.params = &value;
    } else if (name == "result" || name == "error") {
      envelope.has_outcome = true;
    }
  }
  return envelope;
}

RequestId usable_id(const json::Value* id) {
  return id && is_usable_id(*id) ? *id : RequestId(nullptr);
}

json::Value take(json::Value* params) { return params ? std::move(*params) : json::Value(); }

ClientMessage decode_request(json::Value& id, std::string method, json::Value* given_params) {
  if (!is_usable_id(id)) return invalid("\"id\" must be a string or an integer");
  if (!is_client_request_method(method)) {
    return DecodeError{method_not_found, std::move(method), id};
  }
  auto params = take(given_params);
  if (auto checked = check_request_params(method, params); !checked) {
    return DecodeError{invalid_params,
                       fmt::format("Invalid params for {}: {}", method, checked.error()), id};
  }
  return ClientRequest{std::move(id), std::move(method), std::move(params)};
}

// A message of a method MCP does not define, sent without an id or named as a notification,
// is the client's own business: it is dropped whatever else it holds or lacks.
bool is_dropped(bool has_id, std::string_view method) {
  return !is_mcp_method(method) && (!has_id || method.starts_with("notifications/"));
}

ClientMessage decode_notification(std::string method, json::Value* given_params) {
  if (!is_client_notification_method(method)) {
    return invalid(fmt::format("{} is not a client notification", method));
  }
  auto params = take(given_params);
  if (auto checked = check_notification_params(method, params); !checked) {
    return invalid(fmt::format("params of {}: {}", method, checked.error()));
  }
  return ClientNotification{std::move(method), std::move(params)};
}

// A null "id" counts as given, a null "method" as none.
ClientMessage decode_object(json::Value::object_t& members) {
  const auto [id, method, version, params, has_outcome] = read_envelope(members);
  const bool names_method = method && method->is_string();
  if (names_method && is_dropped(id != nullptr, method->get_ref<const std::string&>())) {
    return Dropped{};
  }
  if (!version || json::as_text(*version) != std::string_view("2.0")) {
    return invalid("\"jsonrpc\" must be \"2.0\"", usable_id(id));
  }
  if (names_method) {
    auto name = std::move(method->get_ref<std::string&>());
    if (!id) return decode_notification(std::move(name), params);
    return decode_request(*id, std::move(name), params);
  }
  if (method && !method->is_null()) return invalid("\"method\" must be a string", usable_id(id));
  if (id && has_outcome) return ClientReply{};
  return invalid("neither a request, a notification nor a response", usable_id(id));
}

}  // namespace

ClientMessage decode_client_message(std::string_view line) {
  auto value = json::parse(line);
  if (!value) return DecodeError{parse_error, "Parse error: the line is not JSON", nullptr};
  const json::DisposeAtExit disposal(*value);
  if (!value->is_object()) return invalid("a message must be a JSON object");
  return decode_object(value->get_ref<json::Value::object_t&>());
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
