#pragma once
// The server object of every new HTTP session: a ToolServer built from fresh copies of the
// configuration. Its gateway client is the one of the session's worker, shared with the other
// sessions there (a client of its own on an executor that is no worker's); its heavy work runs
// where the placement puts it.

#include "main/worker_clients.h"
#include "mcp/http/session_factory.h"
#include "tools/gateway_settings.h"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillbox::program {

// Where the heavy work of a session on the given executor runs.
using HeavyWorkPlacement =
    std::function<boost::asio::any_io_executor(const boost::asio::any_io_executor& session)>;

class SessionServerFactory {
 public:
  SessionServerFactory(HeavyWorkPlacement heavy_work, tools::GatewaySettings gateway,
                       std::vector<boost::asio::any_io_executor> workers);

  // A ToolServer whose HTTP client cannot be built ends only the connection that asked for
  // it: the fatal text goes to standard error and the process goes on.
  Result<std::shared_ptr<mcp::Service>>
  make_session_server(const boost::asio::any_io_executor& session) const;

 private:
  HeavyWorkPlacement heavy_work_;
  tools::GatewaySettings gateway_;
  std::unique_ptr<WorkerClients> clients_;
};

// One factory shared by every call that the streamable HTTP service makes; sessions on one of
// `workers` share its client.
mcp::SessionFactory share_session_server_factory(HeavyWorkPlacement heavy_work,
                                                 tools::GatewaySettings gateway,
                                                 std::vector<boost::asio::any_io_executor> workers);

// The same, with every session's heavy work on `heavy_work`, a client of its own for every
// session, and every request direct.
mcp::SessionFactory share_session_server_factory(boost::asio::any_io_executor heavy_work,
                                                 std::string gateway_url,
                                                 std::optional<std::string> api_key);

}  // namespace quillbox::program
