#include "http_client/response.h"

#include "http_client/client_core.h"
#include "http_client/exchange.h"
#include "http_client/on_connection.h"

#include <boost/asio/this_coro.hpp>

#include <optional>

namespace asio = boost::asio;

namespace quillbox::http_client {
Response::Response(std::shared_ptr<detail::Connection> connection,
                   std::shared_ptr<detail::ClientCore> client,
                   std::optional<std::chrono::steady_clock::time_point> deadline)
    : status_(static_cast<std::uint16_t>(connection->parser->get().result_int())),
      connection_(std::move(connection)), client_(std::move(client)), deadline_(deadline) {}

Response::Response(Response&& other) noexcept = default;
Response& Response::operator=(Response&& other) noexcept = default;
Response::~Response() = default;

asio::awaitable<Result<std::string, BodyUnread>> Response::read_body() {
  if (!connection_) co_return BodyUnread{};
  auto connection = std::move(connection_);
  // On the connection's own executor, a short body that came with the head is taken at once,
  // without a step's coroutines; elsewhere the step runs there, as every other one does.
  std::optional<std::string> whole;
  if ((co_await asio::this_coro::executor) == connection->get_executor()) {
    whole = detail::take_whole_body(*connection);
  }
  auto read = whole ? Result<std::string, detail::BodyFailure>(std::move(*whole))
                    : co_await detail::on_connection(
                          connection, detail::read_answer_body(connection, deadline_));
  if (!read) {
    detail::throw_if_cancelled(read.error());
    co_return BodyUnread{};
  }
  if (client_->pool && detail::can_carry_another(*connection)) {
    client_->pool->put(std::move(connection));
  }
  co_return std::move(*read);
}

}  // namespace quillbox::http_client
