#include "main/session_server_factory.h"

#include "main/fatal.h"
#include "tools/tool_server.h"

namespace quillbox::program {

namespace asio = boost::asio;

SessionServerFactory::SessionServerFactory(HeavyWorkPlacement heavy_work,
                                           tools::GatewaySettings gateway)
    : heavy_work_(std::move(heavy_work)), gateway_(std::move(gateway)) {}

Result<std::shared_ptr<mcp::Service>>
SessionServerFactory::make_session_server(const asio::any_io_executor& session) const {
  // The session's executor is its connection's, which runs one step at a time.
  auto created = tools::ToolServer::create({session, heavy_work_(session), true}, gateway_);
  if (!created) {
    write_fatal_message("Client::new(): " + created.error());
    return fail(std::move(created).error());
  }
  return std::shared_ptr<mcp::Service>(std::move(*created));
}

mcp::SessionFactory share_session_server_factory(HeavyWorkPlacement heavy_work,
                                                 tools::GatewaySettings gateway) {
  auto factory =
      std::make_shared<const SessionServerFactory>(std::move(heavy_work), std::move(gateway));
  return [factory](const asio::any_io_executor& session) {
    return factory->make_session_server(session);
  };
}

mcp::SessionFactory share_session_server_factory(asio::any_io_executor heavy_work,
                                                 std::string gateway_url,
                                                 std::optional<std::string> api_key) {
  return share_session_server_factory(
      [heavy_work](const asio::any_io_executor&) { return heavy_work; },
      tools::GatewaySettings{std::move(gateway_url), std::move(api_key), {}});
}

}  // namespace quillbox::program
