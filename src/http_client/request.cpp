#include "http_client/request.h"

#include "http_client/address.h"
#include "http_client/request_head.h"
#include "http_client/url_encoding.h"
#include "json/json_write.h"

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

Request start_request(std::shared_ptr<Client> client, Method method, std::string_view address) {
  auto parsed = parse_address(address);
  if (parsed) return start_request(std::move(client), method, std::move(*parsed));
  Request request;
  request.client_ = std::move(client);
  request.hop_.method = method;
  request.failure_ = std::move(parsed).error();
  return request;
}

Request start_request(std::shared_ptr<Client> client, Method method, Address address) {
  return Request(std::move(client), method, std::move(address));
}

Request with_header(Request request, Header header) {
  if (request.failure_) return request;
  if (!std::all_of(header.value.begin(), header.value.end(),
                   [](char c) { return is_allowed_header_byte(static_cast<unsigned char>(c)); })) {
    request.failure_ = SendError{SendErrorKind::builder, std::nullopt};
    return request;
  }
  // Most requests carry a key and a content type: room for both at once.
  if (request.hop_.headers.empty()) request.hop_.headers.reserve(2);
  request.hop_.headers.push_back(std::move(header));
  return request;
}

Request with_json_body(Request request, const json::Value& object) {
  if (request.failure()) return request;
  return with_json_text(std::move(request), json::write_json(object));
}

Request with_json_text(Request request, std::string json_text) {
  if (request.failure_) return request;
  auto& hop = request.hop_;
  hop.body = std::move(json_text);
  if (!find_header(hop.headers, "content-type")) {
    hop.headers.push_back({"content-type", "application/json"});
  }
  return request;
}

Request with_query(Request request, const std::vector<QueryPair>& pairs) {
  if (request.failure_ || pairs.empty()) return request;
  auto& address = request.hop_.address;
  // Form-encoded pairs only hold bytes that a query keeps as they are, so a parsed address
  // without query or fragment takes them as its query without being parsed again.
  if (request.parsed_ && address.text.find_first_of("?#") == std::string::npos) {
    std::string query;
    append_query(query, pairs);
    address.text += query;
    address.target += query;
    return request;
  }
  if (request.address_.empty()) request.address_ = std::move(address.text);
  append_query(request.address_, pairs);
  request.parsed_ = false;
  return request;
}

namespace detail {

Result<const Hop*, SendError> first_hop(Request& request) {
  if (!request.parsed_) {
    auto parsed = parse_address(request.address_);
    if (!parsed) return std::move(parsed).error();
    request.hop_.address = std::move(*parsed);
    request.parsed_ = true;
  }
  return &request.hop_;
}

}  // namespace detail

}  // namespace quillbox::http_client
