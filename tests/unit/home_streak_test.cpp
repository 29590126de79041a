#include "http_server/home_streak.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace quillbox::http_server {
namespace {

namespace asio = boost::asio;

// Each step is where one answer's work ran: 'o' the connection's own worker, 's' a strand of
// it, 'a' or 'b' another worker, '-' nowhere said; and whether the connection moves after it.
struct Case {
  const char* name;
  std::string homes;
  std::string moves;
};

class HomeStreakTest : public ::testing::TestWithParam<Case> {
 protected:
  WorkHome home(char step) {
    switch (step) {
    case 'o':
      return {own_.get_executor()};
    case 's':
      return {asio::make_strand(own_)};
    case 'a':
      return {a_.get_executor()};
    case 'b':
      return {b_.get_executor()};
    default:
      return {};
    }
  }

  asio::io_context own_, a_, b_;
};

TEST_P(HomeStreakTest, MovesAfterThreeAnswersInARowFromOneOtherWorker) {
  const auto& [name, homes, moves] = GetParam();
  ASSERT_EQ(homes.size(), moves.size());
  HomeStreak streak(asio::make_strand(own_));
  std::string moved;
  for (const char step : homes)
    moved += streak.moves(home(step)) ? 'M' : '.';
  EXPECT_EQ(moved, moves);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HomeStreakTest,
    ::testing::Values(Case{"ThreeFromOneOther", "aaa", "..M"},
                      Case{"OwnWorkerNeverMoves", "ooosss", "......"},
                      Case{"NothingSaidNeverMoves", "------", "......"},
                      Case{"AnotherWorkerStartsTheCountAgain", "aabaabbb", ".......M"},
                      Case{"OwnWorkerInBetweenStartsTheCountAgain", "aaoaa-aaa", "........M"},
                      Case{"AProxyMixOfWorkersStays", "abababaabbab", "............"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillbox::http_server
