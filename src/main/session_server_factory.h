#pragma once
// The server object of every new HTTP session: a ToolServer built from fresh copies of the
// configuration, so that sessions share nothing but the proxy rules, which never change. Its
// gateway client runs on the session's executor; its heavy work where the placement puts it.

#include "mcp/http/session_factory.h"
#include "tools/gateway_settings.h"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <optional>
#include <string>

namespace quillbox::program {

// Where the heavy work of a session on the given executor runs.
using HeavyWorkPlacement =
    std::function<boost::asio::any_io_executor(const boost::asio::any_io_executor& session)>;

class SessionServerFactory {
 public:
  SessionServerFactory(HeavyWorkPlacement heavy_work, tools::GatewaySettings gateway);

  // A ToolServer whose HTTP client cannot be built ends only the connection that asked for
  // it: the fatal text goes to standard error and the process goes on.
  Result<std::shared_ptr<mcp::Service>>
  make_session_server(const boost::asio::any_io_executor& session) const;

 private:
  HeavyWorkPlacement heavy_work_;
  tools::GatewaySettings gateway_;
};

// One factory shared by every call that the streamable HTTP service makes.
mcp::SessionFactory share_session_server_factory(HeavyWorkPlacement heavy_work,
                                                 tools::GatewaySettings gateway);

// The same, with every session's heavy work on `heavy_work` and every request direct.
mcp::SessionFactory share_session_server_factory(boost::asio::any_io_executor heavy_work,
                                                 std::string gateway_url,
                                                 std::optional<std::string> api_key);

}  // namespace quillbox::program
