#pragma once
// A child process with pipes on its standard input and output, started the way an MCP
// client starts its server, for the stdio drivers. Every read waits at most 10 seconds.

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillbox::bench {

// Its standard error goes nowhere; failures are thrown as std::runtime_error.
class Child {
 public:
  Child(const char* path, std::vector<std::string> environment) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> envp;
    for (auto& entry : environment)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    const int failed = ::posix_spawn(&pid_, path, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
    if (failed) throw std::runtime_error(fmt::format("cannot start {}", path));
  }
  ~Child() {
    if (!waited_) wait();
    ::close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      const auto n = ::write(in_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::runtime_error("the child's input is closed");
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // True when a whole line is already buffered, so that reading it costs no system call.
  bool has_line() const { return buffer_.find('\n', start_) != std::string::npos; }

  std::string read_line() {
    for (;;) {
      if (const auto end = buffer_.find('\n', start_); end != std::string::npos) {
        std::string line = buffer_.substr(start_, end - start_);
        start_ = end + 1;
        return line;
      }
      buffer_.erase(0, start_);
      start_ = 0;
      fill();
    }
  }

  // Closes the input, then waits for the exit (killing the child after 10 s); its status.
  int wait() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
    waited_ = true;
    int status = 0;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);;) {
      const auto ended = ::waitpid(pid_, &status, WNOHANG);
      if (ended == pid_ || ended < 0) return status;
      if (std::chrono::steady_clock::now() > deadline) ::kill(pid_, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  static constexpr int answer_timeout_ms = 10'000;

  void fill() {
    char chunk[65536];
    for (;;) {
      const auto n = ::read(out_, chunk, sizeof chunk);
      if (n > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return;
      }
      if (n == 0) throw std::runtime_error("the child's output ended");
      if (errno == EINTR) continue;
      if (errno != EAGAIN) throw std::runtime_error("reading the child's output failed");
      pollfd ready{out_, POLLIN, 0};
      if (::poll(&ready, 1, answer_timeout_ms) == 0) throw std::runtime_error("no answer");
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool waited_ = false;
  std::string buffer_;
  std::size_t start_ = 0;
};

}  // namespace quillbox::bench
