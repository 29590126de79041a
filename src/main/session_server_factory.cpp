#include "main/session_server_factory.h"

#include "main/fatal.h"
#include "server/tool_server.h"

namespace quillbox {

SessionServerFactory::SessionServerFactory(boost::asio::any_io_executor executor,
                                           std::string gateway_url,
                                           std::optional<std::string> api_key)
    : executor_(std::move(executor)), gateway_url_(std::move(gateway_url)),
      api_key_(std::move(api_key)) {}

std::variant<std::shared_ptr<mcp::Service>, std::string>
SessionServerFactory::make_session_server() const {
  auto created = ToolServer::create(executor_, gateway_url_, api_key_);
  if (auto* failure = std::get_if<std::string>(&created)) {
    write_fatal_message("Client::new(): " + *failure);
    return std::move(*failure);
  }
  return std::get<std::shared_ptr<ToolServer>>(std::move(created));
}

mcp::SessionFactory share_session_server_factory(boost::asio::any_io_executor executor,
                                                 std::string gateway_url,
                                                 std::optional<std::string> api_key) {
  auto factory = std::make_shared<const SessionServerFactory>(
      std::move(executor), std::move(gateway_url), std::move(api_key));
  return [factory] { return factory->make_session_server(); };
}

}  // namespace quillbox
