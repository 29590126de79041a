#pragma once
// The program under load: the built binary serving streamable HTTP on a loopback port, its
// standard error kept in a file, its resident memory read from /proc.

#include "process_cpu.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace quillbox::bench {

class ServerProcess {
 public:
  ServerProcess(std::string binary, std::uint16_t port, const std::string& gateway_url)
      : endpoint_(boost::asio::ip::make_address_v4("127.0.0.1"), port),
        log_path_(fmt::format("/tmp/bench_http_load.{}.log", ::getpid())) {
    std::vector<std::string> environment = {"QUILLBOX_MCP_TRANSPORT=http",
                                            "QUILLBOX_MCP_HOST=127.0.0.1",
                                            fmt::format("QUILLBOX_MCP_PORT={}", port),
                                            "QUILLBOX_GATEWAY_URL=" + gateway_url, "NO_COLOR=1"};
    std::vector<char*> envp;
    for (auto& entry : environment)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {binary.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // Ended by a signal it may catch first, so that a profiler around it can write its report.
  ~ServerProcess() {
    if (running()) ::kill(pid_, SIGTERM);
    for (auto until = clock::now() + std::chrono::seconds(30); running() && clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (running()) ::kill(pid_, SIGKILL);
    if (pid_ > 0 && !ended_) ::waitpid(pid_, nullptr, 0);
    std::remove(log_path_.c_str());
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  const boost::asio::ip::tcp::endpoint& endpoint() const { return endpoint_; }

  bool running() {
    if (pid_ > 0 && !ended_) ended_ = ::waitpid(pid_, nullptr, WNOHANG) != 0;
    return pid_ > 0 && !ended_;
  }

  // True once a connection is accepted; false when the program ended or 10 s passed first.
  bool wait_until_accepting() {
    boost::asio::io_context io;
    for (auto until = clock::now() + std::chrono::seconds(10); clock::now() < until && running();
         std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
      boost::asio::ip::tcp::socket socket(io);
      boost::system::error_code error;
      socket.connect(endpoint_, error);
      if (!error) return true;
    }
    return false;
  }

  // Resident memory in KiB, or 0 when it cannot be read.
  double rss_kib() const {
    std::ifstream status(fmt::format("/proc/{}/status", pid_));
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmRSS:")) return std::stod(line.substr(6));
    }
    return 0;
  }

  // Descriptors the program holds open, or 0 when they cannot be counted.
  double open_descriptors() const {
    std::error_code error;
    const std::filesystem::directory_iterator entries(fmt::format("/proc/{}/fd", pid_), error);
    if (error) return 0;
    return static_cast<double>(std::distance(entries, std::filesystem::directory_iterator()));
  }

  // Processor time used so far, in user and system mode together.
  double cpu_seconds() const { return process_cpu_seconds(pid_); }

  pid_t pid() const { return pid_; }

  std::string log() const {
    std::ifstream file(log_path_);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

 private:
  using clock = std::chrono::steady_clock;

  boost::asio::ip::tcp::endpoint endpoint_;
  std::string log_path_;
  pid_t pid_ = -1;
  bool ended_ = false;
};

}  // namespace quillbox::bench
