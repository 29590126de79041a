#include "mcp/stdio/read_gate.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <functional>

namespace quillbox::mcp {
namespace {

namespace asio = boost::asio;

// Whether a reader waiting on the gate goes on after `close`, then after `reopen`.
struct Case {
  const char* name;
  std::function<void(ReadGate&)> close;
  std::function<void(ReadGate&)> reopen;
};

TEST(ReadGate, StopsReadingAtEitherBoundAndGoesOnAsItDrains) {
  const std::vector<Case> cases = {
      {"calls",
       [](ReadGate& gate) {
         for (std::size_t i = 0; i < max_running_calls; ++i)
           gate.call_started();
       },
       [](ReadGate& gate) { gate.call_finished(); }},
      {"bytes", [](ReadGate& gate) { gate.answers_waiting(max_unwritten_bytes + 1); },
       [](ReadGate& gate) { gate.answers_written(1); }},
  };
  for (const auto& each : cases) {
    asio::io_context context;
    ReadGate gate;
    each.close(gate);
    bool passed = false;
    asio::co_spawn(
        context,
        [&]() -> asio::awaitable<void> {
          co_await gate.wait_open();
          passed = true;
        },
        asio::detached);
    context.run_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(passed) << each.name;
    context.restart();
    each.reopen(gate);
    // Returns as soon as the reader has gone on: nothing else keeps the context busy.
    context.run_for(std::chrono::seconds(5));
    EXPECT_TRUE(passed) << each.name;
  }
}

}  // namespace
}  // namespace quillbox::mcp
