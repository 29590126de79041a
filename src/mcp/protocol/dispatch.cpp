/*
 * Answers each client request after decoding. answer_at_once gives every answer that needs no
 * waiting: initialize from the service's instructions and this layer's name and version,
 * tools/list from the service, a small table of fixed records, and -32601 for the rest.
 * answer_request tries that first and otherwise awaits answer_tool_call, which hands the tool's
 * name and moved-out arguments to the service's call_tool.
 */
#include "mcp/protocol/dispatch.h"

#include "json/json_write.h"
#include "json/typed_read.h"
#include "mcp/protocol/implementation.h"

#include <array>
#include <optional>
#include <utility>

namespace quillbox::mcp {
namespace {

// Requests answered with a fixed record whatever their parameters.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> fixed_answers = {{
    {"ping", "{}"},
    {"completion/complete", R"({"completion":{"values":[]}})"},
    {"prompts/list", R"({"prompts":[]})"},
    {"resources/list", R"({"resources":[]})"},
    {"resources/templates/list", R"({"resourceTemplates":[]})"},
}};

// Moved out of the request, which is not looked at again: the tool takes the argument texts
// as the message reader made them.
std::optional<json::Value> take_arguments(json::Value& params) {
  // Arguments that are absent, null or not an object all reach the service as nullopt rather than
  // as a JSON value. The move leaves an emptied member behind in the request's params.
  if (!params.is_object()) return std::nullopt;
  auto& members = params.get_ref<json::Value::object_t&>();
  const auto given = members.find("arguments");
  if (given == members.end() || !given->second.is_object()) return std::nullopt;
  return std::move(given->second);
}

}  // namespace

// Compared as plain strings: a client asking for "2024-11-05" gets "2024-11-05", one asking for
// "2026-01-01" gets "2025-03-26".
std::string_view handshake_version(std::string_view requested) {
  return requested < latest_protocol_version ? requested : latest_protocol_version;
}

ResultJson answer_initialize(const Service& service, const json::Value& params, PeerInfo& peer,
                             std::string_view protocol_version) {
  // Only the first initialize's params are kept, so a repeated initialize after the handshake does
  // not replace the client's record.
  if (!peer.is_set()) peer.set(params);
  nlohmann::ordered_json result;
  result["protocolVersion"] = protocol_version;
  // Only tools are advertised, as an empty object.
  result["capabilities"] = {{"tools", nlohmann::ordered_json::object()}};
  result["serverInfo"] = {{"name", implementation_name}, {"version", implementation_version}};
  result["instructions"] = service.instructions();
  return {json::write_json(result)};
}

std::optional<Outcome> answer_at_once(const Service& service, const ClientRequest& request,
                                      PeerInfo& peer) {
  const std::string_view method = request.method;
  if (method == "initialize") {
    return answer_initialize(service, request.params, peer, latest_protocol_version);
  }
  if (method == "tools/list") return service.list_tools();
  // The one method with no answer here; nullopt is what sends answer_request on to the tool call.
  if (method == "tools/call") return std::nullopt;
  // Linear search over five entries; for example "ping" is answered with "{}".
  for (const auto& [name, answer] : fixed_answers) {
    if (name == method) return ResultJson{std::string(answer)};
  }
  // Reached by requests that decoding accepts but nothing here serves, such as logging/setLevel or
  // resources/read; the error's message is the bare method name.
  return ErrorData{method_not_found, std::string(method)};
}

boost::asio::awaitable<Outcome> answer_request(const Service& service, ClientRequest request,
                                               RequestContext context) {
  // context.peer is dereferenced, so it must be set. answer_at_once takes the request by const
  // reference, so its params are still whole when a tool call falls through.
  if (auto answer = answer_at_once(service, request, *context.peer)) co_return std::move(*answer);
  co_return co_await answer_tool_call(service, request, std::move(context));
}

// Not a coroutine: the service's call is the one frame between the session and the tool.
boost::asio::awaitable<Outcome> answer_tool_call(const Service& service, ClientRequest& request,
                                                 RequestContext context) {
  // The awaitable from call_tool is returned as it stands. A missing or non-string "name" becomes
  // "".
  return service.call_tool(json::text_or(json::member(request.params, "name"), ""),
                           take_arguments(request.params), std::move(context));
}

}  // namespace quillbox::mcp
