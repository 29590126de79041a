#pragma once
// A private nginx as the drivers' knowledge gateway: a real server's cost per request to set
// the program's against. It runs from a prefix folder of its own under the temporary folder,
// in the foreground, with two workers on a free loopback port, and answers every request, a
// POST to any path included, with the in-process gateway's recall answer. It is ended with
// its driver: on destruction, and by the kernel should the driver die first.
//
//   auto nginx = NginxGateway::start(*find_nginx());   // Result<std::unique_ptr<NginxGateway>>
//   const double before = (*nginx)->worker_cpu_seconds();

#include "errors/result.h"
#include "http_load_gateway.h"
#include "process_cpu.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillbox::bench {

namespace nginx_detail {

inline constexpr std::size_t workers = 2;

// Far more than a run sends, so that no connection is closed under the program's feet.
inline std::string config(std::uint16_t port) {
  return fmt::format(R"(daemon off;
master_process on;
worker_processes {workers};
pid nginx.pid;
error_log error.log warn;
events {{ worker_connections 16384; }}
http {{
  access_log off;
  client_body_temp_path body;
  proxy_temp_path proxy;
  fastcgi_temp_path fastcgi;
  uwsgi_temp_path uwsgi;
  scgi_temp_path scgi;
  keepalive_requests 1000000000;
  keepalive_timeout 3600s;
  server {{
    listen 127.0.0.1:{port} reuseport;
    location / {{
      default_type application/json;
      return 200 '{body}';
    }}
  }}
}}
)",
                     fmt::arg("workers", workers), fmt::arg("port", port),
                     fmt::arg("body", gateway_recall_body));
}

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The processes whose parent is `parent`, from /proc.
inline std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto stat = file_text(entry.path() / "stat");
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;
    std::istringstream fields(stat.substr(name_end + 2));
    std::string state;
    pid_t ppid = 0;
    if (fields >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

inline std::uint16_t free_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::address_v4::loopback(), 0});
  return acceptor.local_endpoint().port();
}

inline bool accepts(std::uint16_t port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({boost::asio::ip::address_v4::loopback(), port}, error);
  return !error;
}

// Starts nginx in the foreground, its output in the prefix folder. The kernel sends it SIGTERM
// should this thread end first, so that a driver that dies leaves no gateway behind.
inline pid_t spawn(const std::string& binary, const std::filesystem::path& prefix) {
  std::vector<std::string> arguments = {binary,
                                        "-p",
                                        prefix.string() + "/",
                                        "-c",
                                        (prefix / "nginx.conf").string(),
                                        "-e",
                                        (prefix / "error.log").string()};
  std::vector<char*> argv;
  for (auto& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int output =
      ::open((prefix / "output.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(input, 0);
    ::dup2(output, 1);
    ::dup2(output, 2);
    ::close_range(3, ~0U, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(input);
  ::close(output);
  return child;
}

}  // namespace nginx_detail

// The nginx to run: QUILLBOX_BENCH_NGINX when set (empty: none), else the first on the PATH or
// in the system folders that a user's PATH often leaves out.
inline std::optional<std::string> find_nginx() {
  if (const char* chosen = std::getenv("QUILLBOX_BENCH_NGINX")) {
    if (*chosen == '\0') return std::nullopt;
    return chosen;
  }
  std::vector<std::filesystem::path> folders;
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');)
    if (!folder.empty()) folders.emplace_back(folder);
  for (const char* folder : {"/usr/sbin", "/usr/local/sbin", "/usr/local/nginx/sbin", "/sbin"})
    folders.emplace_back(folder);
  for (const auto& folder : folders) {
    const auto candidate = folder / "nginx";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

class NginxGateway {
 public:
  // Tries a few free ports, since another program may take the one chosen before nginx binds.
  static Result<std::unique_ptr<NginxGateway>> start(const std::string& binary) {
    if (::access(binary.c_str(), X_OK) != 0) return fail("cannot run nginx at " + binary);
    std::string why;
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::unique_ptr<NginxGateway> nginx(new NginxGateway(binary));
      auto ready = nginx->wait_until_ready();
      if (ready) return nginx;
      why = std::move(ready).error();
    }
    return fail("nginx did not start: " + why);
  }
  ~NginxGateway() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(prefix_, ignored);
  }
  NginxGateway(const NginxGateway&) = delete;
  NginxGateway& operator=(const NginxGateway&) = delete;

  std::uint16_t port() const { return port_; }

  // The workers' processor time so far; the master only starts and ends them.
  double worker_cpu_seconds() const {
    double seconds = 0;
    for (const pid_t worker : nginx_detail::children_of(master_))
      seconds += process_cpu_seconds(worker);
    return seconds;
  }

 private:
  explicit NginxGateway(const std::string& binary);
  Result<void> wait_until_ready();
  bool running();
  void stop();

  std::filesystem::path prefix_;
  std::uint16_t port_ = 0;
  pid_t master_ = -1;
  bool ended_ = false;
  int exit_status_ = -1;  // -1 until it exits, or when a signal ended it
  std::vector<pid_t> workers_;
};

}  // namespace quillbox::bench

namespace quillbox::bench {

inline NginxGateway::NginxGateway(const std::string& binary) : port_(nginx_detail::free_port()) {
  std::string folder = (std::filesystem::temp_directory_path() / "quillbox-bench-nginx.XXXXXX");
  if (::mkdtemp(folder.data()) == nullptr) return;
  prefix_ = folder;
  std::ofstream(prefix_ / "nginx.conf") << nginx_detail::config(port_);
  master_ = nginx_detail::spawn(binary, prefix_);
}

// Ready once the port accepts and both workers run, as they serve every connection.
inline Result<void> NginxGateway::wait_until_ready() {
  if (prefix_.empty()) return fail("no temporary folder");
  if (master_ <= 0) return fail("fork failed");
  using clock = std::chrono::steady_clock;
  for (const auto until = clock::now() + std::chrono::seconds(10); clock::now() < until;
       std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
    if (!running()) {
      return fail(fmt::format("it ended with status {}:\n{}{}", exit_status_,
                              nginx_detail::file_text(prefix_ / "output.log"),
                              nginx_detail::file_text(prefix_ / "error.log")));
    }
    workers_ = nginx_detail::children_of(master_);
    if (workers_.size() == nginx_detail::workers && nginx_detail::accepts(port_)) {
      return Result<void>();
    }
  }
  return fail("no workers accepting within 10 s");
}

inline bool NginxGateway::running() {
  if (master_ <= 0 || ended_) return false;
  int status = 0;
  if (::waitpid(master_, &status, WNOHANG) == 0) return true;
  ended_ = true;
  if (WIFEXITED(status)) exit_status_ = WEXITSTATUS(status);
  return false;
}

// SIGTERM is nginx's fast shutdown: the master ends its workers, then itself. Should it not
// within 10 s, both are killed.
inline void NginxGateway::stop() {
  if (!running()) return;
  ::kill(master_, SIGTERM);
  using clock = std::chrono::steady_clock;
  for (auto until = clock::now() + std::chrono::seconds(10); running() && clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!running()) return;
  ::kill(master_, SIGKILL);
  for (const pid_t worker : workers_)
    ::kill(worker, SIGKILL);
  ::waitpid(master_, nullptr, 0);
}

}  // namespace quillbox::bench
