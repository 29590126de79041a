#pragma once
// The server object of one MCP session: the gateway's address and key, the tool catalogue,
// and the dispatch of every client request.

#include "gateway/client.h"
#include "mcp/protocol/service.h"
#include "server/tool_catalog.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace quillbox {

class ToolServer final : public mcp::Service {
 public:
  // The new server, or the HTTP client's description of why it could not be built.
  static std::variant<std::shared_ptr<ToolServer>, std::string>
  create(const boost::asio::any_io_executor& executor, std::string gateway_url,
         std::optional<std::string> api_key);

  boost::asio::awaitable<mcp::Outcome> handle_request(mcp::ClientRequest request,
                                                      mcp::RequestContext context) override;
  void handle_notification(const mcp::ClientNotification& notification) override;

  const std::string gateway_url;
  const std::optional<std::string> api_key;
  const ToolCatalog tool_catalog;
  // Every gateway request but deletes goes through this client and its connection pool.
  const std::shared_ptr<gateway::Client> http_client;

  ToolServer(std::string gateway_url, std::optional<std::string> api_key, ToolCatalog catalog,
             std::shared_ptr<gateway::Client> http_client);

 private:
  mcp::Outcome handle_initialize(const json::Value& params,
                                 const mcp::RequestContext& context) const;
  mcp::Outcome list_tools() const;
  boost::asio::awaitable<mcp::Outcome> call_tool(mcp::ClientRequest request,
                                                 mcp::RequestContext context) const;
};

}  // namespace quillbox
