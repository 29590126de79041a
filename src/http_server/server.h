#pragma once
// The HTTP server's serve loop: connections are accepted one after another and each is
// served in a task of its own within `limits`, its requests under the mount's path answered
// by the mount's handler, until the process ends. The connections are
// spread over `workers` in turn; one stays on its worker unless its requests keep going to work
// on another, which it then moves to (home_streak.h). Each executor there must run one step at a
// time (an io_context run by one thread, or a strand). Without workers, each connection runs on
// a strand of its own of the acceptor's executor.

#include "http_server/limits.h"
#include "http_server/router.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <vector>

namespace quillbox::http_server {

boost::asio::awaitable<void>
run_http_server(boost::asio::ip::tcp::acceptor acceptor, Mount mount, ConnectionLimits limits = {},
                std::vector<boost::asio::any_io_executor> workers = {});

}  // namespace quillbox::http_server
