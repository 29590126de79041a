#pragma once
// Where each new HTTP session runs: on the worker that holds the fewest sessions, whatever
// connection brought its `initialize`, so that sessions opened over one connection (a reverse
// proxy's kept-alive upstream, an aggregating client) spread over every core. The worker of the
// connection that asks is taken instead while it holds at most an eighth more (and one) than
// the fewest: a client that keeps its connection then never crosses a thread between its
// request and its answer, and connections spread in turn keep their sessions where they are.
//
// A session holds its seat while its task runs; the seat goes with it.

#include <boost/asio/any_io_executor.hpp>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace quillbox::mcp {

class SessionPlacement : public std::enable_shared_from_this<SessionPlacement> {
 public:
  // A session's place on one worker, given back when the seat is destroyed.
  class Seat {
   public:
    Seat(std::shared_ptr<SessionPlacement> placement, std::size_t worker);
    ~Seat();
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;

    const boost::asio::any_io_executor& executor() const;

   private:
    std::shared_ptr<SessionPlacement> placement_;
    std::size_t worker_;
  };

  static std::shared_ptr<SessionPlacement>
  create(std::vector<boost::asio::any_io_executor> workers);

  // A seat for a new session asked for by a connection that runs on `asking`.
  std::unique_ptr<Seat> take(const boost::asio::any_io_executor& asking);

  // The sessions seated on each worker, in the order the workers were given.
  std::vector<std::size_t> sessions() const;

  explicit SessionPlacement(std::vector<boost::asio::any_io_executor> workers);

 private:
  void give_back(std::size_t worker);

  const std::vector<boost::asio::any_io_executor> workers_;
  mutable std::mutex mutex_;
  std::vector<std::size_t> seated_;
};

}  // namespace quillbox::mcp
