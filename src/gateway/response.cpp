/*
 * Holds the transfer once its head has arrived and copies the status and headers out of it. The
 * transfer is abandoned whenever the response is destroyed or assigned over, so an unread body
 * stops its exchange.
 */
#include "gateway/response.h"

#include "gateway/transfer.h"

namespace asio = boost::asio;

namespace quillbox::gateway {

Response::Response(std::shared_ptr<detail::Transfer> transfer)
    : status_(transfer->status), headers_(transfer->headers), transfer_(std::move(transfer)) {}

Response::Response(Response&& other) noexcept = default;

Response& Response::operator=(Response&& other) noexcept {
  if (this != &other) {
    // The transfer currently held is abandoned before the other's is taken over.
    abandon();
    status_ = other.status_;
    headers_ = std::move(other.headers_);
    transfer_ = std::move(other.transfer_);
  }
  return *this;
}

Response::~Response() { abandon(); }

void Response::abandon() {
  if (transfer_) detail::abandon(transfer_);
}

asio::awaitable<std::optional<std::string>> Response::read_body() {
  if (!transfer_) co_return std::nullopt;
  // Resumes once the exchange has ended. After that the body is moved out of the transfer.
  co_await detail::wait_for(transfer_, detail::Stage::end);
  if (transfer_->result != CURLE_OK) co_return std::nullopt;
  co_return std::move(transfer_->body);
}

}  // namespace quillbox::gateway
