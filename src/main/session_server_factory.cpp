/*
 * Builds a ToolServer for each new HTTP session. The constructor sets up one WorkerClients over
 * the given workers, using the gateway's proxies and a serial executor. make_session_server takes
 * the client for the session's executor and pairs it with the heavy-work executor the placement
 * chooses, plus the gateway URL and key. share_session_server_factory keeps one const factory
 * alive in a shared pointer and wraps its call in a SessionFactory.
 */
#include "main/session_server_factory.h"

#include "main/fatal.h"
#include "tools/tool_server.h"

namespace quillbox::program {

namespace asio = boost::asio;

SessionServerFactory::SessionServerFactory(HeavyWorkPlacement heavy_work,
                                           tools::GatewaySettings gateway,
                                           std::vector<asio::any_io_executor> workers)
    : heavy_work_(std::move(heavy_work)), gateway_(std::move(gateway)),
      clients_(std::make_unique<WorkerClients>(
          std::move(workers),
          // A session's executor is its worker's, or a strand: it runs one step at a time.
          http_client::ClientOptions{.proxies = gateway_.proxies, .serial_executor = true})) {}

Result<std::shared_ptr<mcp::Service>>
SessionServerFactory::make_session_server(const asio::any_io_executor& session) const {
  auto client = clients_->client_for(session);
  if (!client) {
    // The fatal text is written, but only this session fails: the error goes back to the caller
    // and the process keeps running.
    write_fatal_message("Client::new(): " + client.error());
    return fail(std::move(client).error());
  }
  return std::shared_ptr<mcp::Service>(tools::ToolServer::create(
      std::move(*client), heavy_work_(session), gateway_.url, gateway_.api_key));
}

mcp::SessionFactory share_session_server_factory(HeavyWorkPlacement heavy_work,
                                                 tools::GatewaySettings gateway,
                                                 std::vector<asio::any_io_executor> workers) {
  auto factory = std::make_shared<const SessionServerFactory>(
      std::move(heavy_work), std::move(gateway), std::move(workers));
  // Every copy of the returned function holds the shared factory, so the factory lives as long as
  // any copy does.
  return [factory](const asio::any_io_executor& session) {
    return factory->make_session_server(session);
  };
}

// With an empty worker list, client_for never finds a match, so each session builds an uncached
// client of its own; the empty proxy list means every request goes direct.
mcp::SessionFactory share_session_server_factory(asio::any_io_executor heavy_work,
                                                 std::string gateway_url,
                                                 std::optional<std::string> api_key) {
  return share_session_server_factory(
      [heavy_work](const asio::any_io_executor&) { return heavy_work; },
      tools::GatewaySettings{std::move(gateway_url), std::move(api_key), {}}, {});
}

}  // namespace quillbox::program
