#include "http/client.h"
#include "support/fake_gateway.h"
#include "support/run_async.h"

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace asio = boost::asio;

namespace quillbox::http {
namespace {

using testing::Answer;
using testing::FakeGateway;
using testing::run_async;

std::shared_ptr<Client> make_client(const asio::any_io_executor &executor,
                                    ClientOptions options = {}) {
  return std::get<std::shared_ptr<Client>>(Client::create(executor, options));
}

struct Exchange {
  std::optional<std::uint16_t> status;
  std::optional<std::string> body;
  std::optional<SendError> error;
};

template <typename Build> Exchange exchange(Build build, ClientOptions options = {}) {
  return run_async([&]() -> asio::awaitable<Exchange> {
    auto client = make_client(co_await asio::this_coro::executor, options);
    auto sent = co_await send(build(client));
    Exchange result;
    if (auto *error = std::get_if<SendError>(&sent)) {
      result.error = *error;
      co_return result;
    }
    auto &response = std::get<Response>(sent);
    result.status = response.status();
    result.body = co_await response.read_body();
    co_return result;
  });
}

TEST(HttpClient, SendsTheRequestBytesAndReadsTheAnswer) {
  FakeGateway gateway;
  gateway.enqueue(Answer(201, "made"));
  const auto result = exchange([&](const std::shared_ptr<Client> &client) {
    auto request =
        start_request(client, Method::post, request_address(gateway.url(), "/api/v1/recall"));
    request = apply_api_key(std::move(request), std::string());
    return with_json_body(std::move(request), json::Value::object({{"query", "q"}}));
  });
  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.status, 201);
  EXPECT_EQ(result.body, "made");
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto &request = requests[0];
  EXPECT_EQ(request.head, fmt::format("POST /api/v1/recall HTTP/1.1\r\n"
                                      "Host: 127.0.0.1:{}\r\n"
                                      "authorization: Bearer \r\n"
                                      "content-type: application/json\r\n"
                                      "accept: */*\r\n"
                                      "Content-Length: 13\r\n\r\n",
                                      gateway.port()));
  EXPECT_EQ(request.body, R"({"query":"q"})");
}

} // namespace
} // namespace quillbox::http
