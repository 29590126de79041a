#include "mcp/protocol/params_shape.h"

#include "json/json_read.h"

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <utility>

namespace quillbox::mcp {
namespace {

using Fault = std::optional<std::string>;
using json::Value;

bool is_id_like(const Value& v) { return v.is_string() || v.is_number_integer(); }

Fault need_object(const Value& params) {
  if (!params.is_object()) return "params must be an object";
  return std::nullopt;
}

Fault optional_object(const Value& params) {
  if (!params.is_null() && !params.is_object()) return "params must be an object";
  return std::nullopt;
}

Fault need_texts(const Value& params, std::initializer_list<std::string_view> keys) {
  if (auto fault = need_object(params)) return fault;
  for (auto key : keys) {
    if (!json::member(params, key).is_string())
      return "\"" + std::string(key) + "\" must be a string";
  }
  return std::nullopt;
}

Fault optional_cursor(const Value& params) {
  if (auto fault = optional_object(params)) return fault;
  const auto& cursor = json::member(params, "cursor");
  if (!cursor.is_null() && !cursor.is_string()) return "\"cursor\" must be a string";
  return std::nullopt;
}

Fault initialize_fault(const Value& params) {
  if (auto fault = need_texts(params, {"protocolVersion"})) return fault;
  if (!json::member(params, "capabilities").is_object())
    return "\"capabilities\" must be an object";
  if (auto fault = need_texts(json::member(params, "clientInfo"), {"name", "version"})) {
    return "\"clientInfo\": " + *fault;
  }
  return std::nullopt;
}

Fault tools_call_fault(const Value& params) {
  if (auto fault = need_texts(params, {"name"})) return fault;
  const auto& arguments = json::member(params, "arguments");
  if (!arguments.is_null() && !arguments.is_object()) return "\"arguments\" must be an object";
  return std::nullopt;
}

// A prompt is referred to by its name, a resource by its URI.
Fault reference_fault(const Value& ref) {
  const auto type = json::text_or(json::member(ref, "type"), "");
  if (type == "ref/prompt") return need_texts(ref, {"name"});
  if (type == "ref/resource") return need_texts(ref, {"uri"});
  return "\"type\" must be \"ref/prompt\" or \"ref/resource\"";
}

Fault complete_fault(const Value& params) {
  if (auto fault = need_object(params)) return fault;
  if (auto fault = reference_fault(json::member(params, "ref"))) return "\"ref\": " + *fault;
  if (auto fault = need_texts(json::member(params, "argument"), {"name", "value"})) {
    return "\"argument\": " + *fault;
  }
  return std::nullopt;
}

Fault set_level_fault(const Value& params) {
  static constexpr std::array<std::string_view, 8> levels = {
      "debug", "info", "notice", "warning", "error", "critical", "alert", "emergency"};
  if (auto fault = need_texts(params, {"level"})) return fault;
  const auto level = json::text_or(json::member(params, "level"), "");
  if (std::find(levels.begin(), levels.end(), level) == levels.end()) {
    return "\"level\" must be a logging level";
  }
  return std::nullopt;
}

using Check = std::function<Fault(const Value&)>;

const std::array<std::pair<std::string_view, Check>, 13> request_checks = {{
    {"initialize", initialize_fault},
    {"ping", optional_object},
    {"completion/complete", complete_fault},
    {"logging/setLevel", set_level_fault},
    {"prompts/get", [](const Value& p) { return need_texts(p, {"name"}); }},
    {"prompts/list", optional_cursor},
    {"resources/list", optional_cursor},
    {"resources/templates/list", optional_cursor},
    {"resources/read", [](const Value& p) { return need_texts(p, {"uri"}); }},
    {"resources/subscribe", [](const Value& p) { return need_texts(p, {"uri"}); }},
    {"resources/unsubscribe", [](const Value& p) { return need_texts(p, {"uri"}); }},
    {"tools/call", tools_call_fault},
    {"tools/list", optional_cursor},
}};

}  // namespace

Fault request_params_fault(std::string_view method, const Value& params) {
  for (const auto& [name, check] : request_checks) {
    if (name == method) return check(params);
  }
  return "unknown method";
}

Fault notification_params_fault(std::string_view method, const Value& params) {
  if (method == "notifications/cancelled") {
    if (auto fault = need_object(params)) return fault;
    if (!is_id_like(json::member(params, "requestId"))) return "\"requestId\" must be an id";
    return std::nullopt;
  }
  if (method == "notifications/progress") {
    if (auto fault = need_object(params)) return fault;
    if (!is_id_like(json::member(params, "progressToken")))
      return "\"progressToken\" must be an id";
    if (!json::member(params, "progress").is_number()) return "\"progress\" must be a number";
    return std::nullopt;
  }
  return optional_object(params);
}

}  // namespace quillbox::mcp
