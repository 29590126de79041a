#pragma once
// The server object of every new HTTP session: a ToolServer built from fresh copies of the
// configuration, so that sessions share nothing.

#include "mcp/http/session_factory.h"

#include <boost/asio/any_io_executor.hpp>

#include <optional>
#include <string>

namespace quillbox {

class SessionServerFactory {
 public:
  SessionServerFactory(boost::asio::any_io_executor executor, std::string gateway_url,
                       std::optional<std::string> api_key);

  // A ToolServer whose HTTP client cannot be built ends only the connection that asked for
  // it: the fatal text goes to standard error and the process goes on.
  std::variant<std::shared_ptr<mcp::Service>, std::string> make_session_server() const;

 private:
  boost::asio::any_io_executor executor_;
  std::string gateway_url_;
  std::optional<std::string> api_key_;
};

// One factory shared by every call that the streamable HTTP service makes.
// The servers' gateway clients run on `executor`.
mcp::SessionFactory share_session_server_factory(boost::asio::any_io_executor executor,
                                                 std::string gateway_url,
                                                 std::optional<std::string> api_key);

}  // namespace quillbox
