#pragma once
// An MCP client's end of the pipes to a program it starts: lines written to its standard
// input, lines read from its standard output with a bound on every wait, and either end
// closed at will. Standard error goes to a file, or nowhere; any standard handle may instead
// start closed or opened on a file. Used by the stdio fault and limit tests and the stdio
// load driver.

#include "support/binary_path.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillbox::test {

// A standard handle as the program finds it at start, in place of the pipe or log file.
struct HandleAtStart {
  int number;
  std::optional<std::string> file;  // opened for reading (0) or writing; nullopt: closed
};

class StdioClient {
 public:
  // Starts `program` with exactly `environment` (nothing inherited).
  StdioClient(const std::string& program, std::vector<std::string> environment,
              const std::string& stderr_path = "/dev/null",
              const std::vector<HandleAtStart>& handles = {}) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    for (const auto& handle : handles) {
      posix_spawn_file_actions_addclose(&actions, handle.number);
      if (handle.file) {
        posix_spawn_file_actions_addopen(&actions, handle.number, handle.file->c_str(),
                                         handle.number == 0 ? O_RDONLY : O_WRONLY, 0);
      }
    }
    // Nothing else of ours: an inherited listening socket would keep a "killed" gateway's
    // port accepting connections.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<char*> envp;
    for (auto& entry : environment)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    const int failed = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
    if (failed) {
      close_input();
      close_output();
      throw std::runtime_error("cannot start " + program);
    }
    // Writing to a program that is gone must fail, not end this process.
    ::signal(SIGPIPE, SIG_IGN);
  }
  ~StdioClient() {
    if (!status_) wait();
    close_output();
  }
  StdioClient(const StdioClient&) = delete;
  StdioClient& operator=(const StdioClient&) = delete;

  pid_t pid() const { return pid_; }

  // False when the program's input is closed.
  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      const auto n = ::write(in_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // True when a whole line is already buffered, so that reading it costs no system call.
  bool has_line() const { return buffer_.find('\n', start_) != std::string::npos; }

  // The next line without its line feed; nullopt at the end of the output or when `timeout`
  // passed first.
  std::optional<std::string>
  read_line(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (const auto end = buffer_.find('\n', start_); end != std::string::npos) {
        std::string line = buffer_.substr(start_, end - start_);
        start_ = end + 1;
        return line;
      }
      buffer_.erase(0, start_);
      start_ = 0;
      if (!fill(deadline)) return std::nullopt;
    }
  }

  void close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  // Closes this end of the program's standard output, as a client that stops reading does.
  void close_output() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }

  // Closes the input and waits for the exit, killing the program once `timeout` passed. The
  // exit status, or 128 and the signal's number when a signal ended it.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    close_input();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
      int status = 0;
      const auto ended = ::waitpid(pid_, &status, WNOHANG);
      if (ended == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else if (ended < 0) {
        status_ = -1;
      } else {
        if (std::chrono::steady_clock::now() > deadline) ::kill(pid_, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return *status_;
  }

 private:
  // Appends what the output has; false at its end or once `deadline` passed.
  bool fill(std::chrono::steady_clock::time_point deadline) {
    char chunk[65536];
    while (out_ >= 0) {
      const auto n = ::read(out_, chunk, sizeof chunk);
      if (n > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
      }
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) return false;
    }
    return false;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::optional<int> status_;
  std::string buffer_;
  std::size_t start_ = 0;
};

}  // namespace quillbox::test
