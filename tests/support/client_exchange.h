#pragma once
// One exchange through the gateway client, judged whole: the send's failure, or the status
// and the body read (nullopt when it broke off), and how long it took. Header-only, for the
// tests that include the gateway client themselves.
//
//   const auto result = exchange(get(gateway.url() + "/x"));
//   EXPECT_EQ(result.body, "{}");

#include "http_client/client.h"
#include "support/run_async.h"

#include <boost/asio/this_coro.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace quillbox::test {

using Build = std::function<http_client::Request(const std::shared_ptr<http_client::Client>&)>;

inline std::shared_ptr<http_client::Client>
make_client(const boost::asio::any_io_executor& executor, http_client::ClientOptions options = {}) {
  return *http_client::Client::create(executor, options);
}

struct Exchange {
  std::optional<http_client::SendError> error;
  std::uint16_t status = 0;
  std::optional<std::string> body;
  std::chrono::steady_clock::duration took{};
};

inline boost::asio::awaitable<Exchange> exchange_on(std::shared_ptr<http_client::Client> client,
                                                    Build build) {
  const auto start = std::chrono::steady_clock::now();
  auto sent = co_await http_client::send(build(client));
  Exchange result;
  if (!sent) {
    result.error = sent.error();
  } else {
    result.status = sent->status();
    if (auto body = co_await sent->read_body()) result.body = std::move(*body);
  }
  result.took = std::chrono::steady_clock::now() - start;
  co_return result;
}

inline Exchange exchange(Build build, http_client::ClientOptions options = {}) {
  return run_async([&]() -> boost::asio::awaitable<Exchange> {
    co_return co_await exchange_on(make_client(co_await boost::asio::this_coro::executor, options),
                                   build);
  });
}

inline Build get(std::string address) {
  return [address](const std::shared_ptr<http_client::Client>& client) {
    return http_client::start_request(client, http_client::Method::get, address);
  };
}

}  // namespace quillbox::test
