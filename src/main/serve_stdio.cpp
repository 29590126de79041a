#include "main/serve_stdio.h"

#include "main/fatal.h"
#include "main/workers.h"
#include "mcp/protocol/session.h"
#include "mcp/stdio/stdio_transport.h"
#include "tools/tool_server.h"

#include <boost/asio/this_coro.hpp>

namespace quillbox::program {

boost::asio::awaitable<Result<void, Error>> serve_stdio(const Workers& workers,
                                                        tools::GatewaySettings gateway) {
  const auto executor = co_await boost::asio::this_coro::executor;
  auto created =
      tools::ToolServer::create({executor, workers.other_than(executor), true}, std::move(gateway));
  if (!created) fatal_stop("Client::new(): " + created.error());
  auto server = std::move(*created);
  auto transport = std::make_shared<mcp::StdioTransport>(executor);
  auto served = co_await mcp::serve_session(std::move(server), transport);
  co_await transport->drain();
  if (!served) co_return Error{std::move(served).error(), {}};
  co_return Result<void, Error>();
}

}  // namespace quillbox::program
