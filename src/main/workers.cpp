/*
 * Owns one single-threaded io_context per worker, each with a work guard. start runs each context
 * on its own thread; stop drops the guards, stops the contexts and joins the threads. executor,
 * executors and other_than give out executors by index, with other_than picking the next worker in
 * a ring.
 */
#include "main/workers.h"

#include <boost/asio/execution/context.hpp>
#include <boost/asio/query.hpp>

#include <algorithm>

namespace quillbox::program {

namespace asio = boost::asio;

// hardware_concurrency can return 0; the floor of 2 keeps other_than on a different worker. For
// example, 8 cores give 8 workers.
std::size_t worker_count() { return std::max<std::size_t>(2, std::thread::hardware_concurrency()); }

Workers::Workers(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // A hint of one: the context then assumes one thread, and posts from it skip waking others.
    contexts_.push_back(std::make_unique<asio::io_context>(1));
    // The guard keeps run() from returning while a context has no work queued.
    guards_.push_back(asio::make_work_guard(*contexts_.back()));
  }
}

Workers::~Workers() { stop(); }

void Workers::start() {
  for (auto& context : contexts_)
    threads_.emplace_back([&context] { context->run(); });
}

void Workers::stop() {
  // A second stop, such as the destructor's after run_program's, finds no guards left and no
  // threads to join.
  guards_.clear();
  for (auto& context : contexts_)
    context->stop();
  for (auto& thread : threads_)
    thread.join();
  threads_.clear();
}

asio::any_io_executor Workers::executor(std::size_t index) const {
  return contexts_.at(index)->get_executor();
}

std::vector<asio::any_io_executor> Workers::executors() const {
  std::vector<asio::any_io_executor> all;
  for (std::size_t i = 0; i < contexts_.size(); ++i)
    all.push_back(executor(i));
  return all;
}

asio::any_io_executor Workers::other_than(const asio::any_io_executor& executor) const {
  auto& context = asio::query(executor, asio::execution::context);
  for (std::size_t i = 0; i < contexts_.size(); ++i) {
    // Wraps around: with 4 workers, worker 3's heavy work goes to worker 0.
    if (contexts_[i].get() == &context) return this->executor((i + 1) % contexts_.size());
  }
  // An executor that belongs to no worker, such as a pool strand, is sent to worker 0.
  return this->executor(0);
}

}  // namespace quillbox::program
