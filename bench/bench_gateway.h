#pragma once
// The gateway a load driver runs the program against: a private nginx when one is found, so
// that the program's processor time per call can be set beside a real server's per request;
// else the gateway in this process, which standard error then names, and whose processor time
// cannot be told from the driver's.
//
//   auto gateway = BenchGateway::start("http_load");   // Result<std::unique_ptr<BenchGateway>>
//   server_environment((*gateway)->url());

#include "errors/result.h"
#include "http_load_gateway.h"
#include "nginx_gateway.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace quillbox::bench {

class BenchGateway {
 public:
  // `driver` names the driver on standard error when nginx is not found.
  static Result<std::unique_ptr<BenchGateway>> start(const char* driver) {
    std::unique_ptr<BenchGateway> gateway(new BenchGateway);
    if (const auto binary = find_nginx()) {
      auto nginx = NginxGateway::start(*binary);
      if (!nginx) return fail(std::move(nginx).error());
      gateway->nginx_ = std::move(nginx).value();
    } else {
      std::fprintf(stderr, "%s: no nginx found, the gateway is the one in this process\n", driver);
      gateway->instant_ = std::make_unique<InstantGateway>(in_process_threads);
    }
    return gateway;
  }

  bool is_nginx() const { return nginx_ != nullptr; }
  std::uint16_t port() const { return nginx_ ? nginx_->port() : instant_->port(); }
  std::string url() const { return fmt::format("http://127.0.0.1:{}", port()); }

  // The gateway's processor time so far, in seconds; none for the one in this process.
  std::optional<double> cpu_seconds() const {
    if (!nginx_) return std::nullopt;
    return nginx_->worker_cpu_seconds();
  }

 private:
  static constexpr unsigned in_process_threads = 2;

  BenchGateway() = default;

  std::unique_ptr<NginxGateway> nginx_;
  std::unique_ptr<InstantGateway> instant_;
};

}  // namespace quillbox::bench
