#pragma once
// One exchange through the gateway client, judged whole: the send's failure, or the status
// and the body read (nullopt when it broke off), and how long it took. Header-only, for the
// tests that include the gateway client themselves.
//
//   const auto result = exchange(get(gateway.url() + "/x"));
//   EXPECT_EQ(result.body, "{}");

#include "gateway/client.h"
#include "support/run_async.h"

#include <boost/asio/this_coro.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace quillbox::testing {

using Build = std::function<gateway::Request(const std::shared_ptr<gateway::Client>&)>;

inline std::shared_ptr<gateway::Client> make_client(const boost::asio::any_io_executor& executor,
                                                    gateway::ClientOptions options = {}) {
  return *gateway::Client::create(executor, options);
}

struct Exchange {
  std::optional<gateway::SendError> error;
  std::uint16_t status = 0;
  std::optional<std::string> body;
  std::chrono::steady_clock::duration took{};
};

inline boost::asio::awaitable<Exchange> exchange_on(std::shared_ptr<gateway::Client> client,
                                                    Build build) {
  const auto start = std::chrono::steady_clock::now();
  auto sent = co_await gateway::send(build(client));
  Exchange result;
  if (auto* error = std::get_if<gateway::SendError>(&sent)) {
    result.error = *error;
  } else {
    auto& response = std::get<gateway::Response>(sent);
    result.status = response.status();
    result.body = co_await response.read_body();
  }
  result.took = std::chrono::steady_clock::now() - start;
  co_return result;
}

inline Exchange exchange(Build build, gateway::ClientOptions options = {}) {
  return run_async([&]() -> boost::asio::awaitable<Exchange> {
    co_return co_await exchange_on(make_client(co_await boost::asio::this_coro::executor, options),
                                   build);
  });
}

inline Build get(std::string address) {
  return [address](const std::shared_ptr<gateway::Client>& client) {
    return gateway::start_request(client, gateway::Method::get, address);
  };
}

}  // namespace quillbox::testing
