/*
 * Checks the shape of a request's or notification's params before decoding accepts the message.
 * Each check returns an empty Result on success, or a message that decode_request or
 * decode_notification prefixes with the method. Request checks are found by name in a
 * thirteen-entry table. Among notifications, only cancelled and progress have members checked; the
 * rest need only null or an object. Each check looks only at the members it names, and any other
 * members pass unchecked.
 */
#include "mcp/protocol/params_shape.h"

#include "json/typed_read.h"

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <utility>

namespace quillbox::mcp {
namespace {

using json::Value;

bool is_id_like(const Value& v) { return v.is_string() || v.is_number_integer(); }

// Null params fail here, unlike in optional_object.
Result<void> need_object(const Value& params) {
  if (!params.is_object()) return fail("params must be an object");
  return {};
}

Result<void> optional_object(const Value& params) {
  if (!params.is_null() && !params.is_object()) return fail("params must be an object");
  return {};
}

// Fails at the first listed key whose member is not a string, after requiring an object.
Result<void> need_texts(const Value& params, std::initializer_list<std::string_view> keys) {
  if (auto checked = need_object(params); !checked) return checked;
  for (auto key : keys) {
    if (!json::member(params, key).is_string())
      return fail("\"" + std::string(key) + "\" must be a string");
  }
  return {};
}

// A cursor that is present must be a string: {"cursor":5} fails.
Result<void> optional_cursor(const Value& params) {
  if (auto checked = optional_object(params); !checked) return checked;
  const auto& cursor = json::member(params, "cursor");
  if (!cursor.is_null() && !cursor.is_string()) return fail("\"cursor\" must be a string");
  return {};
}

// A nested failure carries its path: clientInfo {"name":"x"} gives "\"clientInfo\": \"version\"
// must be a string".
Result<void> check_initialize(const Value& params) {
  if (auto checked = need_texts(params, {"protocolVersion"}); !checked) return checked;
  if (!json::member(params, "capabilities").is_object())
    return fail("\"capabilities\" must be an object");
  if (auto checked = need_texts(json::member(params, "clientInfo"), {"name", "version"});
      !checked) {
    return fail("\"clientInfo\": " + checked.error());
  }
  return {};
}

// Arguments may be null or an object; dispatch's take_arguments turns anything that is not an
// object into nullopt.
Result<void> check_tools_call(const Value& params) {
  if (auto checked = need_texts(params, {"name"}); !checked) return checked;
  const auto& arguments = json::member(params, "arguments");
  if (!arguments.is_null() && !arguments.is_object())
    return fail("\"arguments\" must be an object");
  return {};
}

// A prompt is referred to by its name, a resource by its URI.
Result<void> check_reference(const Value& ref) {
  // A missing or non-string "type" reads as "" and falls through to the failure below.
  const auto type = json::text_or(json::member(ref, "type"), "");
  if (type == "ref/prompt") return need_texts(ref, {"name"});
  if (type == "ref/resource") return need_texts(ref, {"uri"});
  return fail("\"type\" must be \"ref/prompt\" or \"ref/resource\"");
}

Result<void> check_complete(const Value& params) {
  if (auto checked = need_object(params); !checked) return checked;
  if (auto checked = check_reference(json::member(params, "ref")); !checked) {
    return fail("\"ref\": " + checked.error());
  }
  if (auto checked = need_texts(json::member(params, "argument"), {"name", "value"}); !checked) {
    return fail("\"argument\": " + checked.error());
  }
  return {};
}

// Exactly these eight names, compared case by case; "warn" or "Info" fails.
Result<void> check_set_level(const Value& params) {
  static constexpr std::array<std::string_view, 8> levels = {
      "debug", "info", "notice", "warning", "error", "critical", "alert", "emergency"};
  if (auto checked = need_texts(params, {"level"}); !checked) return checked;
  const auto level = json::text_or(json::member(params, "level"), "");
  if (std::find(levels.begin(), levels.end(), level) == levels.end()) {
    return fail("\"level\" must be a logging level");
  }
  return {};
}

using Check = std::function<Result<void>(const Value&)>;

// Must hold the same names as client_requests in method_names.cpp. decode_request checks that
// table first, so a name in it but missing here would reach "unknown method" below.
const std::array<std::pair<std::string_view, Check>, 13> request_checks = {{
    {"initialize", check_initialize},
    {"ping", optional_object},
    {"completion/complete", check_complete},
    {"logging/setLevel", check_set_level},
    {"prompts/get", [](const Value& p) { return need_texts(p, {"name"}); }},
    {"prompts/list", optional_cursor},
    {"resources/list", optional_cursor},
    {"resources/templates/list", optional_cursor},
    {"resources/read", [](const Value& p) { return need_texts(p, {"uri"}); }},
    {"resources/subscribe", [](const Value& p) { return need_texts(p, {"uri"}); }},
    {"resources/unsubscribe", [](const Value& p) { return need_texts(p, {"uri"}); }},
    {"tools/call", check_tools_call},
    {"tools/list", optional_cursor},
}};

}  // namespace

Result<void> check_request_params(std::string_view method, const Value& params) {
  for (const auto& [name, check] : request_checks) {
    if (name == method) return check(params);
  }
  return fail("unknown method");
}

Result<void> check_notification_params(std::string_view method, const Value& params) {
  // An id is a string or an integer, so a requestId of 1.5 or null fails.
  if (method == "notifications/cancelled") {
    if (auto checked = need_object(params); !checked) return checked;
    if (!is_id_like(json::member(params, "requestId"))) return fail("\"requestId\" must be an id");
    return {};
  }
  if (method == "notifications/progress") {
    if (auto checked = need_object(params); !checked) return checked;
    if (!is_id_like(json::member(params, "progressToken")))
      return fail("\"progressToken\" must be an id");
    // Unlike the token, progress may be any number, fractions included.
    if (!json::member(params, "progress").is_number()) return fail("\"progress\" must be a number");
    return {};
  }
  // notifications/initialized, roots/list_changed and any other name only need null or an object.
  return optional_object(params);
}

}  // namespace quillbox::mcp
