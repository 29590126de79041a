#include "mcp/http/frame_queue.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quillbox::mcp {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Why = FrameQueue::Wake::Why;

// Each wake as "frame:<frame>", "timer" or "closed", waiting again after each frame as a stream
// that ends only when closed does.
struct Stream {
  explicit Stream(asio::io_context& io) : io(io), timer(io) {}

  asio::io_context& io;
  std::shared_ptr<FrameQueue> frames = std::make_shared<FrameQueue>();
  asio::steady_timer timer;
  std::vector<std::string> wakes;

  // The first wait's timer runs for `first`, every later one's for an hour.
  void wait_until_closed(std::chrono::steady_clock::duration first) {
    asio::co_spawn(
        io,
        [this, first]() -> asio::awaitable<void> {
          for (auto timeout = first;; timeout = 1h) {
            timer.expires_after(timeout);
            auto [wake] = co_await frames->wait(timer);
            wakes.push_back(wake.why == Why::frame   ? "frame:" + wake.frame
                            : wake.why == Why::timer ? "timer"
                                                     : "closed");
            if (wake.why == Why::closed) co_return;
          }
        },
        asio::detached);
  }
};

TEST(FrameQueue, FramePushedWhileWaitingIsHandedOverEvenWhenTheQueueClosesRightAfter) {
  asio::io_context io;
  Stream stream(io);
  stream.wait_until_closed(1h);
  io.poll();
  EXPECT_TRUE(stream.frames->push("a"));
  stream.frames->close();
  EXPECT_FALSE(stream.frames->push("b"));
  io.poll();
  EXPECT_EQ(stream.wakes, (std::vector<std::string>{"frame:a", "closed"}));
}

TEST(FrameQueue, ClosingDropsTheFramesStillQueued) {
  asio::io_context io;
  Stream stream(io);
  EXPECT_TRUE(stream.frames->push("a"));
  stream.frames->close();
  EXPECT_EQ(stream.frames->try_pop(), std::nullopt);
  stream.wait_until_closed(1h);
  io.poll();
  EXPECT_EQ(stream.wakes, (std::vector<std::string>{"closed"}));
}

TEST(FrameQueue, TimerThatFiredAsAFrameCameWakesNoLaterWait) {
  asio::io_context io;
  Stream stream(io);
  // The timer has expired when the wait begins: its wake is ready as the frame arrives.
  stream.wait_until_closed(-1s);
  io.poll_one();
  EXPECT_TRUE(stream.frames->push("a"));
  io.poll();
  stream.frames->close();
  io.poll();
  EXPECT_EQ(stream.wakes, (std::vector<std::string>{"frame:a", "closed"}));
}

}  // namespace
}  // namespace quillbox::mcp
