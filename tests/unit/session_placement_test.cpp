#include "mcp/http/session_placement.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace quillbox::mcp {
namespace {

namespace asio = boost::asio;

class SessionPlacementTest : public ::testing::Test {
 protected:
  SessionPlacementTest() {
    for (auto& context : contexts_)
      workers_.push_back(context.get_executor());
    placement_ = SessionPlacement::create(workers_);
  }

  std::size_t worker_of(const SessionPlacement::Seat& seat) const {
    for (std::size_t i = 0; i < workers_.size(); ++i) {
      if (workers_[i] == seat.executor()) return i;
    }
    return workers_.size();
  }

  std::array<asio::io_context, 4> contexts_;
  std::vector<asio::any_io_executor> workers_;
  std::shared_ptr<SessionPlacement> placement_;
};

TEST_F(SessionPlacementTest, SessionsOpenedOverOneConnectionSpreadOverEveryWorker) {
  std::vector<std::unique_ptr<SessionPlacement::Seat>> seats;
  const auto connection = asio::make_strand(contexts_[0]);
  for (int i = 0; i < 400; ++i)
    seats.push_back(placement_->take(connection));
  // The connection's own worker may hold an eighth more (and one) than the fewest.
  for (const auto held : placement_->sessions()) {
    EXPECT_GE(held, 90u);
    EXPECT_LE(held, 115u);
  }
}

TEST_F(SessionPlacementTest, ASessionStaysOnItsConnectionsWorkerWhileThatIsNotCrowded) {
  std::vector<std::unique_ptr<SessionPlacement::Seat>> seats;
  // Connections spread in turn, a session each: every session where its connection runs.
  for (std::size_t i = 0; i < 40; ++i) {
    seats.push_back(placement_->take(workers_[i % workers_.size()]));
    EXPECT_EQ(worker_of(*seats.back()), i % workers_.size());
  }
  EXPECT_EQ(placement_->sessions(), (std::vector<std::size_t>{10, 10, 10, 10}));
}

TEST_F(SessionPlacementTest, AnEndedSessionGivesItsSeatBack) {
  auto first = placement_->take(workers_[1]);
  auto second = placement_->take(workers_[1]);
  auto third = placement_->take(workers_[1]);
  EXPECT_EQ(worker_of(*third), 0u);  // worker 1 held two, the fewest none
  second.reset();
  third.reset();
  EXPECT_EQ(placement_->sessions(), (std::vector<std::size_t>{0, 1, 0, 0}));
  // A connection of no worker's gets the one with the fewest.
  asio::io_context elsewhere;
  EXPECT_EQ(worker_of(*placement_->take(elsewhere.get_executor())), 0u);
}

}  // namespace
}  // namespace quillbox::mcp
