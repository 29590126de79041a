#pragma once
// The engine behind a Client: one curl multi handle driven by Asio. Every curl call runs on
// one strand; socket readiness and curl's timer are Asio waits, so no thread ever blocks on
// an exchange. Internal to the http module.

#include "gateway/client.h"
#include "gateway/transfer.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace quillbox::gateway::detail {

class ClientService;
struct SocketWatch;

class ClientCore : public std::enable_shared_from_this<ClientCore> {
 public:
  static std::variant<std::shared_ptr<ClientCore>, std::string>
  create(const boost::asio::any_io_executor& executor, const ClientOptions& options);

  ClientCore(const boost::asio::any_io_executor& executor, const ClientOptions& options,
             CURLM* multi);
  ~ClientCore();
  ClientCore(const ClientCore&) = delete;
  ClientCore& operator=(const ClientCore&) = delete;

  const boost::asio::any_io_executor& executor() const { return executor_; }
  const ClientOptions& options() const { return options_; }

  // From any thread: run the transfer if it is not running yet and complete `waiter` on
  // `waiter_executor` once `stage` is reached or the exchange has ended.
  void wait(std::shared_ptr<Transfer> transfer, Stage stage, std::uint64_t wait_id,
            const boost::asio::any_io_executor& waiter_executor, Waiter waiter);
  // From any thread: stop the transfer (if it runs) and fail the wait `wait_id` (if it is
  // still pending) with operation_aborted.
  void cancel(std::shared_ptr<Transfer> transfer, std::uint64_t wait_id);
  void abandon(std::shared_ptr<Transfer> transfer);

  // Called by libcurl's callbacks, on the strand.
  void on_head(Transfer& transfer);
  int on_socket(curl_socket_t socket, int what);
  int on_timer(long timeout_ms);

  // Called when the io_context is destroyed: drops every transfer and its waiter and lets
  // go of every Asio object, so nothing is left referring to the dead context.
  void shutdown();

 private:
  void start(const std::shared_ptr<Transfer>& transfer);
  void stop(const std::shared_ptr<Transfer>& transfer, CURLcode result,
            boost::system::error_code wait_error);
  void complete_wait(Transfer& transfer, boost::system::error_code error);
  void watch(const std::shared_ptr<SocketWatch>& watch);
  void on_ready(const std::shared_ptr<SocketWatch>& watch, int event);
  void on_timeout();
  void collect_finished();

  boost::asio::any_io_executor executor_;
  ClientOptions options_;
  std::optional<boost::asio::strand<boost::asio::any_io_executor>> strand_;
  std::optional<boost::asio::steady_timer> timer_;
  CURLM* multi_;
  std::unordered_map<Transfer*, std::shared_ptr<Transfer>> running_;
  std::unordered_map<curl_socket_t, std::shared_ptr<SocketWatch>> sockets_;
  ClientService* service_ = nullptr;
  bool timer_armed_ = false;
  std::atomic<bool> shut_down_{false};
};

}  // namespace quillbox::gateway::detail
