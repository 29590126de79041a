#pragma once
// The knowledge gateway's own rules for its requests: the address is the configured base
// address followed by the tool's path, a configured key travels as a bearer header, and every
// DELETE attempt runs on a client of its own with a 10-second limit on the whole exchange.
//
//   auto request = http_client::start_request(client, http_client::Method::post,
//                                             request_address(gateway_url, "/api/v1/recall"));
//   request = apply_api_key(std::move(request), api_key);

#include "http_client/address_base.h"
#include "http_client/request.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::http_client {
class Client;
}

namespace quillbox::tools {

// The gateway's base address immediately followed by the path, nothing added or removed:
// a base ending in "/" gives a path that begins with "//".
std::string request_address(std::string_view gateway_url, std::string_view path);

// The request on the address `request_address` joins, taken from `base` (the parse of
// `gateway_url`, done once) where the path allows, parsed afresh otherwise.
http_client::Request start_gateway_request(std::shared_ptr<http_client::Client> client,
                                           http_client::Method method,
                                           const http_client::AddressBase& base,
                                           std::string_view gateway_url, std::string_view path);

// "authorization: Bearer <key>" when a key is configured, which `apply_api_key` adds.
std::optional<http_client::Header> bearer_header(const std::optional<std::string>& api_key);

// Adds "authorization: Bearer <key>" when a key is configured (an empty key gives "Bearer "
// with its trailing blank). A key holding a byte from 0 to 8, 10 to 31, or 127 fails the
// request instead, so such a key never reaches the network.
http_client::Request apply_api_key(http_client::Request request,
                                   const std::optional<std::string>& api_key);

// A DELETE for `gateway_url` followed by `path` (already encoded), with the bearer header
// applied, on a client of its own: built for this one request with the options of `shared`
// (its proxies among them), a 10-second total timeout and no connection reuse. When that
// client cannot be built, `shared` sends it instead, without a timeout.
http_client::Request delete_request(const std::shared_ptr<http_client::Client>& shared,
                                    std::string_view gateway_url, std::string_view path,
                                    const std::optional<std::string>& api_key);

}  // namespace quillbox::tools
