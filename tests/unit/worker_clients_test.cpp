/*
 * Checks which client WorkerClients hands out for each executor. The same worker's executor always
 * yields the same client, and each worker gets its own. Any executor outside the list, such as a
 * strand, gets a new client on every call.
 */
#include "main/worker_clients.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <gtest/gtest.h>

namespace quillbox::program {
namespace {

namespace asio = boost::asio;

TEST(WorkerClients, SessionsOnOneWorkerShareItsClientAndOthersGetTheirOwn) {
  asio::io_context first;
  asio::io_context second;
  WorkerClients clients({first.get_executor(), second.get_executor()}, {});
  const auto on_first = *clients.client_for(first.get_executor());
  EXPECT_EQ(*clients.client_for(first.get_executor()), on_first);
  const auto on_second = *clients.client_for(second.get_executor());
  EXPECT_NE(on_second, on_first);
  // The client made for a worker is bound to that worker's executor.
  EXPECT_EQ(on_second->executor(), second.get_executor());
  // A strand is no worker's executor: a client of its own every time.
  const asio::any_io_executor strand = asio::make_strand(first);
  const auto own = *clients.client_for(strand);
  EXPECT_NE(own, on_first);
  // Two calls with the same strand give distinct clients, so nothing is kept for it.
  EXPECT_NE(*clients.client_for(strand), own);
}

}  // namespace
}  // namespace quillbox::program
