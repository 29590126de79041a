/*
 * ToolServer joins one Gateway with one tool catalogue and answers the MCP service calls for
 * instructions, the tool list and tool calls. The create overloads funnel into each other. The one
 * taking a single executor fills ServerExecutors and GatewaySettings. The one taking executors
 * builds an HTTP client from them. The one taking a client assembles the Gateway and builds the
 * catalogue. list_tools writes its JSON by hand around each shared schema, and call_tool looks up
 * the tool and hands its call function the invocation.
 */
#include "tools/tool_server.h"

#include "json/json_write.h"

#include <utility>

namespace quillbox::tools {
namespace {

namespace asio = boost::asio;

// A view of static storage, so the text that instructions() returns stays valid for the whole
// program.
constexpr std::string_view server_instructions =
    "Quillbox is your Artificial Brain. Use quillbox_ingest to store knowledge and "
    "quillbox_recall to retrieve relevant context for your current task.";

// A coroutine, so an unknown tool is answered through the same awaitable path as a real call.
asio::awaitable<mcp::Outcome> tool_not_found() {
  co_return mcp::ErrorData{mcp::invalid_params, "tool not found"};
}

}  // namespace

ToolServer::ToolServer(Gateway gateway, ToolCatalog catalog)
    : gateway(std::move(gateway)), tool_catalog(std::move(catalog)) {}

Result<std::shared_ptr<ToolServer>> ToolServer::create(const ServerExecutors& executors,
                                                       GatewaySettings gateway) {
  // The proxies are moved out of the settings, and the serial flag tells the client whether the
  // session executor runs one step at a time.
  auto client = http_client::Client::create(
      executors.session,
      http_client::ClientOptions{.proxies = std::move(gateway.proxies),
                                 .serial_executor = executors.session_is_serial});
  // The client's error is passed on as it is, and no server is created.
  if (!client) return fail(std::move(client).error());
  return create(std::move(*client), executors.heavy_work, std::move(gateway.url),
                std::move(gateway.api_key), executors.exchanges);
}

std::shared_ptr<ToolServer> ToolServer::create(std::shared_ptr<http_client::Client> client,
                                               asio::any_io_executor heavy_work,
                                               std::string gateway_url,
                                               std::optional<std::string> api_key,
                                               std::shared_ptr<ExchangePlacement> exchanges) {
  // The catalogue is built on the thread that calls create, so its schemas come from that thread's
  // schema cache.
  return std::make_shared<ToolServer>(Gateway(std::move(gateway_url), std::move(api_key),
                                              std::move(client), std::move(heavy_work),
                                              std::move(exchanges)),
                                      build_tool_catalog());
}

Result<std::shared_ptr<ToolServer>> ToolServer::create(const asio::any_io_executor& executor,
                                                       std::string gateway_url,
                                                       std::optional<std::string> api_key) {
  // The session and heavy-work executors are the same, session_is_serial stays false, there is no
  // exchange placement and the proxy list is empty.
  return create(ServerExecutors{executor, executor},
                GatewaySettings{std::move(gateway_url), std::move(api_key), {}});
}

std::string_view ToolServer::instructions() const { return server_instructions; }

// Each entry is written as {"name":…,"description":…,"inputSchema":…}, with entries separated by
// commas inside {"tools":[…]}.
mcp::ResultJson ToolServer::list_tools() const {
  std::string text = R"({"tools":[)";
  bool first = true;
  for (const auto& entry : tool_catalog) {
    if (!first) text += ',';
    first = false;
    // ordered_json keeps "name" ahead of "description" in the written text.
    nlohmann::ordered_json head;
    head["name"] = entry.tool.name;
    head["description"] = entry.tool.description;
    auto written = json::write_json(head);
    written.pop_back();  // reopen the object to append the shared schema
    text += written;
    text += R"(,"inputSchema":)";
    // The schema is serialized again on every tools/list call; the catalogue keeps only the parsed
    // value.
    text += json::write_json(*entry.tool.input_schema);
    text += '}';
  }
  text += "]}";
  return {std::move(text)};
}

// Not a coroutine: the tool's call, which holds the invocation in its frame, is the call's
// coroutine, so that none is nested around it.
asio::awaitable<mcp::Outcome> ToolServer::call_tool(std::string name,
                                                    std::optional<json::Value> arguments,
                                                    mcp::RequestContext context) const {
  // The lookup reads `name` before it is moved into the invocation below, so the order of these
  // two steps matters.
  const ToolEntry* entry = find_tool(tool_catalog, name);
  if (!entry) return tool_not_found();
  // The server's gateway is passed by reference, so the server must outlive the awaitable that is
  // returned.
  return (*entry->call)(
      ToolInvocation{gateway, std::move(name), std::move(arguments), std::move(context)});
}

}  // namespace quillbox::tools
