// A task spawned with nobody to await it: what escapes it is logged at ERROR with what it
// says, under the target it was spawned with; a task that ends normally logs nothing.

#include "log/escaped_exception.h"
#include "log/log.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quillbox::log {
namespace {

namespace asio = boost::asio;

asio::awaitable<void> throws_error() {
  throw std::runtime_error("the disk is gone");
  co_return;
}

asio::awaitable<void> throws_other() {
  throw 7;
  co_return;
}

asio::awaitable<void> ends_normally() { co_return; }

TEST(LogEscaped, LogsWhatEscapesATaskAtErrorAndNothingForATaskThatEnds) {
  ASSERT_TRUE(install("info", "1").ok());
  asio::io_context io;
  ::testing::internal::CaptureStderr();
  asio::co_spawn(io, ends_normally(), LogEscaped("a::b"));
  asio::co_spawn(io, throws_error(), LogEscaped("a::b"));
  asio::co_spawn(io, throws_other(), LogEscaped("c::d"));
  io.run();
  const auto text = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find(" ERROR a::b: a task ended with an exception: the disk is gone\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" ERROR c::d: a task ended with an exception: of no known type\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

}  // namespace
}  // namespace quillbox::log
