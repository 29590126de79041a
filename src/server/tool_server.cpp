/*
 * Serves one MCP session's requests by method name: the initialize answer, the tool listing, tool
 * calls, fixed records, and method_not_found for everything else. A tool call finds its call
 * function in the catalogue built at creation and awaits it with an invocation that refers back to
 * this server, so the server must outlive every call it starts. Notifications are ignored.
 */
#include "server/tool_server.h"

#include "json/json_write.h"

#include "json/json_read.h"
#include "mcp/protocol/implementation.h"
#include "mcp/protocol/session.h"

#include <array>
#include <utility>

namespace quillbox {
namespace {

namespace asio = boost::asio;
using mcp::ErrorData;
using mcp::Outcome;
using mcp::ResultJson;

constexpr std::string_view instructions =
    "Quillbox is your Artificial Brain. Use quillbox_ingest to store knowledge and "
    "quillbox_recall to retrieve relevant context for your current task.";

// Requests answered with a fixed record whatever their parameters.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> fixed_answers = {{
    {"ping", "{}"},
    {"completion/complete", R"({"completion":{"values":[]}})"},
    {"prompts/list", R"({"prompts":[]})"},
    {"resources/list", R"({"resources":[]})"},
    {"resources/templates/list", R"({"resourceTemplates":[]})"},
}};

// Known methods that this server does not serve; each gets method_not_found with the method's name
// as the message.
constexpr std::array<std::string_view, 5> unserved_methods = {
    "logging/setLevel",    "prompts/get",           "resources/read",
    "resources/subscribe", "resources/unsubscribe",
};

}  // namespace

ToolServer::ToolServer(std::string gateway_url, std::optional<std::string> api_key,
                       ToolCatalog catalog, std::shared_ptr<gateway::Client> http_client)
    : gateway_url(std::move(gateway_url)), api_key(std::move(api_key)),
      tool_catalog(std::move(catalog)), http_client(std::move(http_client)) {}

// The HTTP client is made first; if it cannot be made, its failure text is returned and no server
// is built.
std::variant<std::shared_ptr<ToolServer>, std::string>
ToolServer::create(const asio::any_io_executor& executor, std::string gateway_url,
                   std::optional<std::string> api_key) {
  auto client = gateway::Client::create(executor);
  if (auto* failure = std::get_if<std::string>(&client)) return std::move(*failure);
  return std::make_shared<ToolServer>(
      std::move(gateway_url), std::move(api_key), build_tool_catalog(),
      std::get<std::shared_ptr<gateway::Client>>(std::move(client)));
}

// The checks run in a fixed order: initialize, tools/list and tools/call first, then the fixed
// answers, then the unserved methods. Any other method, whatever its name, also ends as
// method_not_found.
asio::awaitable<Outcome> ToolServer::handle_request(mcp::ClientRequest request,
                                                    mcp::RequestContext context) {
  const std::string_view method = request.method;
  if (method == "initialize") co_return handle_initialize(request.params, context);
  if (method == "tools/list") co_return list_tools();
  if (method == "tools/call") co_return co_await call_tool(std::move(request), std::move(context));
  for (const auto& [name, answer] : fixed_answers) {
    if (name == method) co_return ResultJson{std::string(answer)};
  }
  for (const auto name : unserved_methods) {
    if (name == method) co_return ErrorData{mcp::method_not_found, std::string(name)};
  }
  co_return ErrorData{mcp::method_not_found, std::string(method)};
}

void ToolServer::handle_notification(const mcp::ClientNotification&) {}

Outcome ToolServer::handle_initialize(const json::Value& params,
                                      const mcp::RequestContext& context) const {
  // The client's initialize parameters are recorded only when there is a peer record that is not
  // set yet. A repeated initialize still gets a full answer but leaves the first record in place.
  if (context.peer && !context.peer->is_set()) context.peer->set(params);
  nlohmann::ordered_json result;
  result["protocolVersion"] = mcp::latest_protocol_version;
  result["capabilities"] = {{"tools", nlohmann::ordered_json::object()}};
  result["serverInfo"] = {{"name", mcp::implementation_name},
                          {"version", mcp::implementation_version}};
  result["instructions"] = instructions;
  return ResultJson{json::write_json(result)};
}

Outcome ToolServer::list_tools() const {
  std::string text = R"({"tools":[)";
  bool first = true;
  for (const auto& [name, entry] : tool_catalog) {
    if (!first) text += ',';
    first = false;
    nlohmann::ordered_json head;
    head["name"] = entry.tool.name;
    head["description"] = entry.tool.description;
    auto written = json::write_json(head);
    // For a head written as {"name":"a","description":"b"}, dropping the last character and
    // appending ,"inputSchema": with the schema and a new closing brace yields one object. The
    // schema is written straight from the shared value and never copied into head.
    written.pop_back();  // reopen the object to append the shared schema
    text += written;
    text += R"(,"inputSchema":)";
    text += json::write_json(*entry.tool.input_schema);
    text += '}';
  }
  text += "]}";
  return ResultJson{std::move(text)};
}

asio::awaitable<Outcome> ToolServer::call_tool(mcp::ClientRequest request,
                                               mcp::RequestContext context) const {
  // The fallback empty name matches no catalogue entry, so such a call is answered with "tool not
  // found".
  const auto name = json::text_or(json::member(request.params, "name"), "");
  const auto found = tool_catalog.find(name);
  if (found == tool_catalog.end()) co_return ErrorData{mcp::invalid_params, "tool not found"};
  std::optional<json::Value> arguments;
  // Arguments that are not a JSON object are dropped, and the tool's parser receives them as
  // absent.
  if (const auto& given = json::member(request.params, "arguments"); given.is_object()) {
    arguments = given;
  }
  auto call = found->second.call;
  co_return co_await (*call)(ToolInvocation{*this, name, std::move(arguments), std::move(context)});
}

}  // namespace quillbox
