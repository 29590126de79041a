#pragma once
// Work on a gateway answer too large to do where the session runs: reading (UTF-8 repair, JSON
// parsing), rendering and writing the tool's text into the call's result, for an answer body
// over `heavy_answer_bytes`, run together on the session's heavy-work executor in one hop, so
// the session's other calls (a ping among them) go on being answered meanwhile. Smaller answers
// are done in place, without a hop or a copy. The awaiting call resumes on its own executor;
// cancelling it does not stop work already handed over, which holds what it needs.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <functional>
#include <string>

namespace quillbox::tools {

inline constexpr std::size_t heavy_answer_bytes = std::size_t{1} << 20;

constexpr bool is_heavy_answer(std::size_t answer_bytes) {
  return answer_bytes > heavy_answer_bytes;
}

// The text that `task` gives, run on `executor`: one posted hop there and one back, as for
// heavy work. The task has not started yet (an awaitable only starts when awaited), so it must
// hold what it uses, as a coroutine's parameters are held in its frame.
boost::asio::awaitable<std::string> run_posted(const boost::asio::any_io_executor& executor,
                                               boost::asio::awaitable<std::string> task);

// The text that `work` gives, made on `heavy_work`.
boost::asio::awaitable<std::string> run_heavy(const boost::asio::any_io_executor& heavy_work,
                                              std::function<std::string()> work);

}  // namespace quillbox::tools
