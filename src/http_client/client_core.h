#pragma once
// What a Client holds: its executor, its settings, the proxy rules taken from them, and its
// pool of idle connections (none for a client that does not reuse connections). Internal to
// the client module.

#include "http_client/client.h"
#include "http_client/connection_pool.h"
#include "http_client/proxy.h"

#include <boost/asio/any_io_executor.hpp>

#include <memory>

namespace quillbox::http_client::detail {

struct ClientCore {
  boost::asio::any_io_executor executor;
  ClientOptions options;
  ProxyRules proxies;
  std::shared_ptr<ConnectionPool> pool;
};

}  // namespace quillbox::http_client::detail
