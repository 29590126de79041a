/*
 * Builds the gateway's outgoing requests from the configured base address, the tool's path and the
 * optional key. start_gateway_request joins the path onto the already parsed base when it can, and
 * otherwise rebuilds the address as text. delete_request copies the shared client's options,
 * tightens them, and builds a one-off client for the request. Every function ends in
 * http_client::start_request, and apply_api_key is applied after it; start_gateway_request does
 * not add the key itself.
 */
#include "tools/gateway_request.h"

#include "http_client/client.h"

#include <fmt/format.h>

#include <chrono>

namespace quillbox::tools {
namespace {

// A gateway that accepts a delete and never answers must not hold the tool call for long.
constexpr std::chrono::seconds delete_time_limit{10};

// Starts from a copy of the shared options, so every other setting, proxies included, carries
// over. Only the total timeout changes, and reuse is turned off so that each delete opens its own
// connection.
http_client::ClientOptions delete_client_options(const http_client::ClientOptions& shared) {
  http_client::ClientOptions options = shared;
  options.total_timeout = delete_time_limit;
  options.reuse_connections = false;
  return options;
}

}  // namespace

std::string request_address(std::string_view gateway_url, std::string_view path) {
  return fmt::format("{}{}", gateway_url, path);
}

http_client::Request start_gateway_request(std::shared_ptr<http_client::Client> client,
                                           http_client::Method method,
                                           const http_client::AddressBase& base,
                                           std::string_view gateway_url, std::string_view path) {
  // When join gives no value, the same address is built as text instead.
  if (auto joined = base.join(path)) {
    return http_client::start_request(std::move(client), method, std::move(*joined));
  }
  return http_client::start_request(std::move(client), method, request_address(gateway_url, path));
}

// The key goes into the header exactly as configured; nothing here trims or checks it.
std::optional<http_client::Header> bearer_header(const std::optional<std::string>& api_key) {
  if (!api_key) return std::nullopt;
  return http_client::Header{"authorization", fmt::format("Bearer {}", *api_key)};
}

http_client::Request apply_api_key(http_client::Request request,
                                   const std::optional<std::string>& api_key) {
  auto header = bearer_header(api_key);
  // With no key configured, the request comes back untouched.
  if (!header) return request;
  return http_client::with_header(std::move(request), std::move(*header));
}

http_client::Request delete_request(const std::shared_ptr<http_client::Client>& shared,
                                    std::string_view gateway_url, std::string_view path,
                                    const std::optional<std::string>& api_key) {
  // A null shared client is passed on as it is. A failed create also leaves the shared client in
  // place.
  std::shared_ptr<http_client::Client> client = shared;
  if (shared) {
    auto own =
        http_client::Client::create(shared->executor(), delete_client_options(shared->options()));
    if (own) client = std::move(*own);
  }
  // Unlike start_gateway_request, this always builds the address as text and never uses a parsed
  // base.
  auto request = http_client::start_request(std::move(client), http_client::Method::delete_,
                                            request_address(gateway_url, path));
  return apply_api_key(std::move(request), api_key);
}

}  // namespace quillbox::tools
