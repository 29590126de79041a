// One session's transport once the session ends: a message that waits for room in the full
// queue, and every message or stream that comes later, is refused at once as the session's end.

#include "mcp/http/session_transport.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quillbox::mcp {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(HttpSessionTransport, MessageWaitingForRoomWhenTheSessionEndsIsRefusedAtOnce) {
  asio::io_context io;
  const auto transport = std::make_shared<HttpSessionTransport>(2);
  std::vector<std::string> outcomes;
  auto deliver = [&]() -> asio::awaitable<void> {
    outcomes.push_back(co_await transport->deliver(ClientReply{}) ? "delivered" : "refused");
  };
  for (int i = 0; i < 3; ++i)
    asio::co_spawn(io, deliver(), asio::detached);
  asio::post(io, [&] { transport->close(); });
  asio::post(io, [&] { asio::co_spawn(io, deliver(), asio::detached); });
  io.run_for(2s);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"delivered", "delivered", "refused", "refused"}));
  EXPECT_EQ(transport->open_answer_stream(RequestId(1)), nullptr);
  EXPECT_EQ(transport->open_standalone_stream(), nullptr);
}

}  // namespace
}  // namespace quillbox::mcp
