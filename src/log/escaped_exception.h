#pragma once
// The completion of a task that runs on its own, with nobody to await it:
//
//   asio::co_spawn(executor, task(), log::LogEscaped(target));
//
// An exception that escapes the task is written as an ERROR event for `target`, with what it
// says, instead of vanishing; a task that ends normally writes nothing. The target is one of
// the program's constant names, which outlive every task.

#include <exception>
#include <string_view>

namespace quillbox::log {

class LogEscaped {
 public:
  explicit LogEscaped(std::string_view target) : target_(target) {}

  void operator()(std::exception_ptr escaped) const;

 private:
  std::string_view target_;
};

}  // namespace quillbox::log
