#pragma once
// The gateway floor: how many recall requests per second the drivers' gateway serves, and
// with how much of its own processor time each, when this process drives it straight over
// kept-alive connections with no program in between. The program's calls per second and
// processor time per call are read against it.
//
//   auto floor = measure_gateway_floor(gateway);   // Result<GatewayFloor>
//
// Also the recall request as the program writes it, for drivers that send it straight.

#include "bench_gateway.h"
#include "errors/result.h"
#include "http_load_gateway.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillbox::bench {

// The recall POST with the headers the program sends.
inline std::string gateway_recall_request(std::uint16_t port, std::string_view api_key,
                                          std::string_view body) {
  return fmt::format("POST /api/v1/recall HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n"
                     "authorization: Bearer {}\r\ncontent-type: application/json\r\n"
                     "accept: */*\r\nContent-Length: {}\r\n\r\n{}",
                     port, api_key, body.size(), body);
}

struct GatewayFloor {
  double requests_per_second = 0;
  std::optional<double> cpu_each_us;  // none for the gateway in this process
};

namespace floor_detail {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

inline constexpr std::size_t connections = 64;
inline constexpr unsigned client_threads = 3;
inline constexpr auto warm_up = std::chrono::milliseconds(500);
inline constexpr auto measured = std::chrono::seconds(2);
// Past a phase's own time, how long it may take before the gateway counts as hung.
inline constexpr auto grace = std::chrono::seconds(10);

struct Connection {
  explicit Connection(asio::io_context& io) : socket(io) {}
  tcp::socket socket;
  std::string pending;
  std::size_t answered = 0;
  std::optional<std::string> failure;
};

// The body's length from an answer head; nginx and the in-process gateway both send one.
inline std::optional<std::size_t> content_length(std::string_view head) {
  for (const char* name : {"Content-Length: ", "content-length: "}) {
    const auto at = head.find(name);
    if (at != std::string_view::npos) return std::stoul(std::string(head.substr(at + 16)));
  }
  return std::nullopt;
}

// One request, its answer read back by its Content-Length; the body must be the recall answer.
inline asio::awaitable<Result<void>> exchange(Connection& connection, const std::string& request) {
  constexpr auto as_result = asio::as_tuple(asio::use_awaitable);
  auto buffer = asio::dynamic_buffer(connection.pending);
  auto [write_error, written] =
      co_await asio::async_write(connection.socket, asio::buffer(request), as_result);
  if (write_error) co_return fail("write: " + write_error.message());
  auto [head_error, head_size] =
      co_await asio::async_read_until(connection.socket, buffer, "\r\n\r\n", as_result);
  if (head_error) co_return fail("read: " + head_error.message());
  const auto body_size = content_length(std::string_view(connection.pending).substr(0, head_size));
  if (!body_size) co_return fail("an answer without Content-Length");
  if (connection.pending.size() < head_size + *body_size) {
    auto [body_error, read] = co_await asio::async_read(
        connection.socket, buffer,
        asio::transfer_exactly(head_size + *body_size - connection.pending.size()), as_result);
    if (body_error) co_return fail("read: " + body_error.message());
  }
  const bool expected = connection.pending.substr(head_size, *body_size) == gateway_recall_body;
  connection.pending.erase(0, head_size + *body_size);
  if (!expected) co_return fail("an answer other than the recall answer");
  co_return Result<void>();
}

inline asio::awaitable<void> drive(Connection& connection, const std::string& request,
                                   Clock::time_point until) {
  connection.answered = 0;
  while (Clock::now() < until) {
    auto exchanged = co_await exchange(connection, request);
    if (!exchanged) {
      connection.failure = std::move(exchanged).error();
      co_return;
    }
    ++connection.answered;
  }
}

// The connections and the threads that drive them; a phase that hangs stops them all.
class FloorLoad {
 public:
  explicit FloorLoad(std::uint16_t port)
      : guard_(io_.get_executor()), request_(gateway_recall_request(port, "floor", body)) {
    for (std::size_t i = 0; i < connections; ++i)
      connections_.push_back(std::make_unique<Connection>(io_));
    for (unsigned i = 0; i < client_threads; ++i)
      threads_.emplace_back([this] { io_.run(); });
  }
  ~FloorLoad() {
    guard_.reset();
    io_.stop();
    for (auto& thread : threads_)
      thread.join();
  }

  Result<void> connect(std::uint16_t port) {
    for (auto& connection : connections_) {
      boost::system::error_code error;
      connection->socket.connect({asio::ip::address_v4::loopback(), port}, error);
      if (error) return fail("connect: " + error.message());
      connection->socket.set_option(tcp::no_delay(true));
    }
    return Result<void>();
  }

  // Requests answered on all connections until `until`.
  Result<std::size_t> run_until(Clock::time_point until) {
    std::vector<std::future<void>> phases;
    for (auto& connection : connections_)
      phases.push_back(asio::co_spawn(io_, drive(*connection, request_, until), asio::use_future));
    for (auto& phase : phases) {
      if (phase.wait_until(until + grace) != std::future_status::ready) {
        return fail("the gateway stopped answering");
      }
    }
    std::size_t answered = 0;
    for (auto& connection : connections_) {
      if (connection->failure) return fail(*connection->failure);
      answered += connection->answered;
    }
    return answered;
  }

 private:
  static constexpr std::string_view body = R"({"query":"load","token_budget":2048,"top_k":5})";

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::string request_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<std::thread> threads_;
};

}  // namespace floor_detail

// Drives the gateway for a warm-up, then for the measured time.
inline Result<GatewayFloor> measure_gateway_floor(const BenchGateway& gateway) {
  using floor_detail::Clock;
  floor_detail::FloorLoad load(gateway.port());
  if (auto connected = load.connect(gateway.port()); !connected) {
    return fail("gateway floor: " + connected.error());
  }
  if (auto warm = load.run_until(Clock::now() + floor_detail::warm_up); !warm) {
    return fail("gateway floor: " + warm.error());
  }
  const auto start = Clock::now();
  const auto cpu_before = gateway.cpu_seconds();
  auto answered = load.run_until(start + floor_detail::measured);
  if (!answered) return fail("gateway floor: " + answered.error());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const auto requests = static_cast<double>(*answered);
  GatewayFloor floor{.requests_per_second = requests / seconds};
  if (const auto cpu_after = gateway.cpu_seconds()) {
    floor.cpu_each_us = (*cpu_after - *cpu_before) * 1e6 / requests;
  }
  return floor;
}

}  // namespace quillbox::bench
