/*
 * Builds gateway clients over a shared core and sends a request, returning once the response head
 * arrives. send rejects in order: a failure recorded on the request, a request with no client,
 * then a transfer that could not be prepared. It then waits for the head stage. The guard abandons
 * whatever transfer it still holds when the coroutine ends early, including cancellation or
 * destruction. Without a head, the error comes from the transfer; with one, the transfer goes into
 * the Response.
 */
#include "gateway/client.h"

#include "gateway/client_core.h"
#include "gateway/transfer.h"

namespace asio = boost::asio;

namespace quillbox::gateway {

ClientOptions delete_client_options() {
  return ClientOptions{.total_timeout = std::chrono::seconds(10), .reuse_connections = false};
}

std::variant<std::shared_ptr<Client>, std::string>
Client::create(const asio::any_io_executor& executor, ClientOptions options) {
  auto core = detail::ClientCore::create(executor, options);
  if (auto* failure = std::get_if<std::string>(&core)) return std::move(*failure);
  return std::make_shared<Client>(std::get<std::shared_ptr<detail::ClientCore>>(std::move(core)));
}

Client::Client(std::shared_ptr<detail::ClientCore> core) : core_(std::move(core)) {}

const asio::any_io_executor& Client::executor() const { return core_->executor(); }

asio::awaitable<SendResult> send(Request request) {
  if (request.failure()) co_return *request.failure();
  if (!request.client()) co_return SendError{SendErrorKind::builder, request.address()};
  auto prepared = detail::prepare_transfer(request);
  if (auto* failure = std::get_if<SendError>(&prepared)) co_return std::move(*failure);
  auto transfer = std::get<std::shared_ptr<detail::Transfer>>(std::move(prepared));
  // Stops the exchange when this coroutine is cancelled or destroyed before the head arrives.
  struct AbandonGuard {
    std::shared_ptr<detail::Transfer>& transfer;
    ~AbandonGuard() {
      if (transfer) detail::abandon(transfer);
    }
  } guard{transfer};
  co_await detail::wait_for(transfer, detail::Stage::head);
  if (!transfer->head_received) co_return detail::send_error_of(*transfer);
  co_return Response(std::move(transfer));
}

}  // namespace quillbox::gateway
