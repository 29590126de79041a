#pragma once
// The HTTP server's serve loop: connections are accepted one after another and each is
// served in a task of its own within `limits`, until the process ends.

#include "http_server/limits.h"
#include "mcp/http/service.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>

namespace quillbox {

boost::asio::awaitable<void> run_http_server(boost::asio::ip::tcp::acceptor acceptor,
                                             std::shared_ptr<mcp::StreamableHttpService> service,
                                             ConnectionLimits limits = {});

}  // namespace quillbox
