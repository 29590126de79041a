#include "http_client/request.h"

#include "http_client/address.h"
#include "json/json_write.h"
#include "http_client/client.h"
#include "http_client/url_encoding.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace quillbox::http_client {
namespace {

bool is_allowed_header_byte(unsigned char byte) {
  return byte == '\t' || (byte >= 32 && byte != 127);
}

void append_query(std::string& address, const std::vector<QueryPair>& pairs) {
  const auto fragment_start = std::min(address.find('#'), address.size());
  std::string fragment = address.substr(fragment_start);
  address.resize(fragment_start);
  const auto query_start = address.find('?');
  bool need_separator = query_start != std::string::npos && query_start + 1 < address.size();
  if (query_start == std::string::npos) address += '?';
  for (const auto& pair : pairs) {
    if (need_separator) address += '&';
    address += form_encode(pair.key);
    address += '=';
    address += form_encode(pair.value);
    need_separator = true;
  }
  address += fragment;
}

}  // namespace

bool has_name(const Header& header, std::string_view name) {
  return std::equal(header.name.begin(), header.name.end(), name.begin(), name.end(),
                    [](char x, char y) {
                      return std::tolower(static_cast<unsigned char>(x)) ==
                             std::tolower(static_cast<unsigned char>(y));
                    });
}

const Header* find_header(const std::vector<Header>& headers, std::string_view name) {
  const auto found = std::find_if(headers.begin(), headers.end(),
                                  [name](const Header& header) { return has_name(header, name); });
  return found == headers.end() ? nullptr : &*found;
}

std::string request_address(std::string_view gateway_url, std::string_view path) {
  return fmt::format("{}{}", gateway_url, path);
}

Request start_request(std::shared_ptr<Client> client, Method method, std::string_view address) {
  Request request;
  request.client_ = std::move(client);
  request.method_ = method;
  auto parsed = parse_address(address);
  if (auto* error = std::get_if<SendError>(&parsed)) {
    request.failure_ = std::move(*error);
  } else {
    request.address_ = std::move(std::get<Address>(parsed).text);
  }
  return request;
}

Request apply_api_key(Request request, const std::optional<std::string>& api_key) {
  if (!api_key || request.failure_) return request;
  std::string value = fmt::format("Bearer {}", *api_key);
  if (!std::all_of(value.begin(), value.end(),
                   [](char c) { return is_allowed_header_byte(static_cast<unsigned char>(c)); })) {
    request.failure_ = SendError{SendErrorKind::builder, std::nullopt};
    return request;
  }
  request.headers_.push_back({"authorization", std::move(value)});
  return request;
}

Request with_json_body(Request request, const json::Value& object) {
  if (request.failure_) return request;
  request.body_ = json::write_json(object);
  if (!find_header(request.headers_, "content-type")) {
    request.headers_.push_back({"content-type", "application/json"});
  }
  return request;
}

Request with_query(Request request, const std::vector<QueryPair>& pairs) {
  if (request.failure_ || pairs.empty()) return request;
  append_query(request.address_, pairs);
  return request;
}

Request delete_request(const std::shared_ptr<Client>& shared, std::string_view gateway_url,
                       std::string_view path, const std::optional<std::string>& api_key) {
  std::shared_ptr<Client> client = shared;
  if (shared) {
    auto own = Client::create(shared->executor(), delete_client_options(shared->options()));
    if (own) client = std::move(*own);
  }
  auto request =
      start_request(std::move(client), Method::delete_, request_address(gateway_url, path));
  return apply_api_key(std::move(request), api_key);
}

}  // namespace quillbox::http_client
