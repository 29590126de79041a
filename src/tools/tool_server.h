#pragma once
// The server object of one MCP session: the way to the gateway and the tool catalogue. The
// protocol layer answers everything else a client asks; this object gives it the
// instructions, the tool list and the tool calls.

#include "errors/result.h"
#include "http_client/client.h"
#include "mcp/protocol/service.h"
#include "tools/gateway.h"
#include "tools/gateway_settings.h"
#include "tools/tool_catalog.h"

#include <memory>
#include <optional>
#include <string>

namespace quillbox::tools {

// Where a server's work runs: its gateway client on the session's executor, the reading,
// rendering and writing of large answers on the heavy-work executor, and overlapping gateway
// exchanges where the placement puts them, if it has one.
struct ServerExecutors {
  boost::asio::any_io_executor session;
  boost::asio::any_io_executor heavy_work;
  // Set when `session` runs one step at a time (an io_context run by one thread, or a strand).
  bool session_is_serial = false;
  std::shared_ptr<ExchangePlacement> exchanges = {};
};

class ToolServer final : public mcp::Service {
 public:
  // The new server, or the HTTP client's description of why it could not be built.
  static Result<std::shared_ptr<ToolServer>> create(const ServerExecutors& executors,
                                                    GatewaySettings gateway);
  // A server whose gateway requests go through `client`, which it may share with other
  // servers on the same executor.
  static std::shared_ptr<ToolServer> create(std::shared_ptr<http_client::Client> client,
                                            boost::asio::any_io_executor heavy_work,
                                            std::string gateway_url,
                                            std::optional<std::string> api_key,
                                            std::shared_ptr<ExchangePlacement> exchanges = {});
  // All of its work on `executor`, and every request direct.
  static Result<std::shared_ptr<ToolServer>> create(const boost::asio::any_io_executor& executor,
                                                    std::string gateway_url,
                                                    std::optional<std::string> api_key);

  ToolServer(Gateway gateway, ToolCatalog catalog);

  std::string_view instructions() const override;
  mcp::ResultJson list_tools() const override;
  boost::asio::awaitable<mcp::Outcome> call_tool(std::string name,
                                                 std::optional<json::Value> arguments,
                                                 mcp::RequestContext context) const override;

  const Gateway gateway;
  const ToolCatalog tool_catalog;
};

}  // namespace quillbox::tools
