#pragma once
// One gateway client per worker thread, shared by every session that runs there: gateway
// connections then follow the calls in flight on each worker, not the number of sessions, and
// a session's first call can reuse a connection another session left idle. A worker's client
// is built when its first session asks for it; a client that could not be built is asked for
// again by the next session.
//
// A session on an executor that is no worker's (a strand of a shared pool, in tests) gets a
// client of its own, as every session had before.

#include "errors/result.h"
#include "http_client/client.h"

#include <boost/asio/any_io_executor.hpp>

#include <memory>
#include <mutex>
#include <vector>

namespace quillbox::program {

class WorkerClients {
 public:
  // The clients are built with `options`, on executors that each run one step at a time.
  WorkerClients(std::vector<boost::asio::any_io_executor> workers,
                http_client::ClientOptions options);

  // The client for a session on `executor`, or why it could not be built.
  Result<std::shared_ptr<http_client::Client>>
  client_for(const boost::asio::any_io_executor& executor);

 private:
  const std::vector<boost::asio::any_io_executor> workers_;
  const http_client::ClientOptions options_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<http_client::Client>> clients_;
};

}  // namespace quillbox::program
