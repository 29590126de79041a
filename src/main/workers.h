#pragma once
// The runtime's worker threads: one io_context per thread, each built for one thread, so that a
// task and every step it posts stay on the thread it started on and no step waits for whichever
// thread wakes. At least two workers, one per core otherwise. A session runs on one of them;
// heavy work is handed to another.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>

#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace quillbox::program {

class Workers {
 public:
  explicit Workers(std::size_t count);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Starts one thread per io_context; each runs until `stop`.
  void start();
  // Stops every io_context and joins the threads.
  void stop();

  std::size_t size() const { return contexts_.size(); }
  boost::asio::any_io_executor executor(std::size_t index) const;
  // The executor of every worker, in order.
  std::vector<boost::asio::any_io_executor> executors() const;
  // Another worker than the one `executor` belongs to (the next one): where heavy work of a
  // task on `executor` runs. An executor of no worker gives the first.
  boost::asio::any_io_executor other_than(const boost::asio::any_io_executor& executor) const;

 private:
  using Guard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

  std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
  std::vector<Guard> guards_;
  std::vector<std::thread> threads_;
};

// One per core, at least two.
std::size_t worker_count();

}  // namespace quillbox::program
