#include "main/serve_stdio.h"

#include "main/fatal.h"
#include "main/worker_clients.h"
#include "main/workers.h"
#include "mcp/protocol/session.h"
#include "mcp/stdio/stdio_transport.h"
#include "tools/tool_server.h"

#include <boost/asio/this_coro.hpp>

namespace quillbox::program {
namespace {

namespace asio = boost::asio;

// The session's own worker decodes every line and writes every answer, which two more workers'
// exchanges keep busy; each further worker would only be woken more often, for more processor
// time per call and no more calls per second.
constexpr std::size_t exchange_workers = 2;

// Up to `exchange_workers` workers other than the session's, each with its client built as the
// session's own is. A worker whose client cannot be built takes no exchanges; the session's own
// client decides whether the program starts.
std::shared_ptr<tools::ExchangePlacement> place_exchanges(const Workers& workers,
                                                          const asio::any_io_executor& session,
                                                          const tools::GatewaySettings& gateway) {
  WorkerClients clients(workers.executors(), http_client::ClientOptions{.proxies = gateway.proxies,
                                                                        .serial_executor = true});
  std::vector<tools::ExchangeWorker> others;
  for (const auto& worker : workers.executors()) {
    if (worker == session || others.size() == exchange_workers) continue;
    if (auto client = clients.client_for(worker)) others.push_back({worker, std::move(*client)});
  }
  return std::make_shared<tools::ExchangePlacement>(std::move(others));
}

}  // namespace

boost::asio::awaitable<Result<void, Error>> serve_stdio(const Workers& workers,
                                                        tools::GatewaySettings gateway) {
  const auto executor = co_await boost::asio::this_coro::executor;
  // One session has all of stdio's calls: their gateway exchanges spread over the other
  // workers whenever they overlap.
  auto exchanges = place_exchanges(workers, executor, gateway);
  auto created = tools::ToolServer::create(
      {executor, workers.other_than(executor), true, std::move(exchanges)}, std::move(gateway));
  if (!created) fatal_stop("Client::new(): " + created.error());
  auto server = std::move(*created);
  auto transport = std::make_shared<mcp::StdioTransport>(executor);
  auto served = co_await mcp::serve_session(std::move(server), transport);
  co_await transport->drain();
  if (!served) co_return Error{std::move(served).error(), {}};
  co_return Result<void, Error>();
}

}  // namespace quillbox::program
