#include "mcp/http/frame_queue.h"
#include "mcp/http/head_wait_timer.h"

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
using Clock = std::chrono::steady_clock;
using Why = FrameQueue::Wake::Why;

// One stream's head wait in the worker's timer, and what woke it: "frame:<frame>", "timer" or
// "closed", then what the queue still held as "queued:<frame>".
struct HeadStream {
  explicit HeadStream(asio::io_context& io) : io(io) {}

  asio::io_context& io;
  std::shared_ptr<FrameQueue> frames = std::make_shared<FrameQueue>();
  HeadWaitTimer::Wait wait;
  std::vector<std::string> wakes;

  void wait_once(Clock::duration due_in) {
    wait.due = Clock::now() + due_in;
    asio::co_spawn(
        io,
        [this]() -> asio::awaitable<void> {
          auto& timer = HeadWaitTimer::of(io.get_executor());
          auto [wake] = co_await frames->wait(timer, wait);
          timer.remove(wait);
          wakes.push_back(wake.why == Why::frame   ? "frame:" + wake.frame
                          : wake.why == Why::timer ? "timer"
                                                   : "closed");
          if (auto queued = frames->try_pop()) wakes.push_back("queued:" + *queued);
        },
        asio::detached);
    io.poll_one();  // until the stream waits
  }
};

// The due waits here came due before they began, so the timer has fired by the first poll.
TEST(HeadWaitTimer, FrameBeforeTheDueTimeEndsTheWaitAndAFrameAsItComesDueStaysQueued) {
  struct Case {
    const char* name;
    Clock::duration due_in;
    bool push_before_timer_runs;
    std::vector<std::string> wakes;
  };
  const std::vector<Case> cases = {
      {"answer in time", 1h, true, {"frame:a"}},
      {"answer just as the wait comes due", -1s, false, {"timer", "queued:a"}},
  };
  for (const auto& c : cases) {
    asio::io_context io;
    HeadStream stream(io);
    stream.wait_once(c.due_in);
    if (!c.push_before_timer_runs) io.run_one();  // the timer's wake, which ends the wait
    EXPECT_TRUE(stream.frames->push("a"));
    io.poll();
    EXPECT_EQ(stream.wakes, c.wakes) << c.name;
  }
}

// A stream that waited for room in its session's queue begins its wait after a later stream.
TEST(HeadWaitTimer, WaitsEndByTheirDueTimeWhateverOrderTheyBeganIn) {
  asio::io_context io;
  HeadStream late(io);
  HeadStream early(io);
  late.wait_once(1h);
  early.wait_once(-1s);
  io.poll();
  EXPECT_EQ(early.wakes, (std::vector<std::string>{"timer"}));
  EXPECT_TRUE(late.wakes.empty());
  EXPECT_TRUE(late.frames->push("b"));
  io.poll();
  EXPECT_EQ(late.wakes, (std::vector<std::string>{"frame:b"}));
}

// A wait that its answer ended leaves the timer armed for it; the wait after it still comes due.
TEST(HeadWaitTimer, WaitAnsweredBeforeItsDueTimeLeavesTheNextOneToComeDue) {
  asio::io_context io;
  HeadStream answered(io);
  HeadStream slow(io);
  answered.wait_once(-2s);
  EXPECT_TRUE(answered.frames->push("a"));
  io.poll_one();
  slow.wait_once(-1s);
  io.poll();
  EXPECT_EQ(answered.wakes, (std::vector<std::string>{"frame:a"}));
  EXPECT_EQ(slow.wakes, (std::vector<std::string>{"timer"}));
}

}  // namespace
}  // namespace quillbox::mcp
