#pragma once
// Starts the built program as a child process with pipes on its standard handles, the way an
// MCP client does, for end-to-end tests.

#include "support/binary_path.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>

namespace quillbox::test {

class ChildProcess {
 public:
  // Starts `path` with exactly `environment` (nothing inherited).
  ChildProcess(const std::string& path, const std::map<std::string, std::string>& environment);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void write_stdin(const std::string& bytes);
  void close_stdin();

  // One line of standard output without its line feed, or nullopt at its end or on timeout.
  std::optional<std::string>
  read_stdout_line(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Waits for the exit and returns the status; reads the rest of both outputs.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  const std::string& remaining_stdout() const { return stdout_rest_; }
  const std::string& stderr_text() const { return stderr_text_; }

 private:
  bool pump(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  std::string stdout_rest_;
  std::string stderr_text_;
  std::optional<int> status_;
};

// The environment most tests start the program with: colour off, the given extras added.
std::map<std::string, std::string> test_environment(std::map<std::string, std::string> extra = {});

}  // namespace quillbox::test
