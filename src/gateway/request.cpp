/*
 * Builds Request values in steps, each taking and returning the request by value. start_request
 * parses the address with libcurl's URL API, and apply_api_key, with_json_body and with_query add
 * to the result. Once a step records failure_, every later step returns the request unchanged, so
 * the first error is the one kept.
 */
#include "gateway/request.h"

#include "json/json_write.h"

#include "gateway/client.h"
#include "gateway/url_encoding.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace quillbox::gateway {
namespace {

struct UrlHandle {
  CURLU* handle = curl_url();
  ~UrlHandle() { curl_url_cleanup(handle); }
};

struct UrlPart {
  char* text = nullptr;
  ~UrlPart() { curl_free(text); }
};

bool get_part(const UrlHandle& url, CURLUPart part, UrlPart& out) {
  // An empty part counts as missing, so a URL without a host fails.
  return curl_url_get(url.handle, part, &out.text, 0) == CURLUE_OK && out.text && *out.text;
}

// The address in its parsed form, or the failure that keeps it from being sent.
std::variant<std::string, SendError> parse_address(std::string_view address) {
  const SendError unparsable{SendErrorKind::builder, std::nullopt};
  // An embedded NUL would cut the address short at c_str.
  if (address.find('\0') != std::string_view::npos) return unparsable;
  UrlHandle url;
  if (!url.handle) return unparsable;
  // Blanks and non-ASCII bytes are percent-encoded as a URL parser of the WHATWG kind would;
  // the path is kept as written, dot segments included.
  const std::string text(address);
  const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_URLENCODE;
  if (curl_url_set(url.handle, CURLUPART_URL, text.c_str(), flags) != CURLUE_OK) {
    return unparsable;
  }
  UrlPart host, scheme, full;
  if (!get_part(url, CURLUPART_HOST, host) || !get_part(url, CURLUPART_SCHEME, scheme) ||
      !get_part(url, CURLUPART_URL, full)) {
    return unparsable;
  }
  const std::string_view scheme_text(scheme.text);
  if (scheme_text != "http" && scheme_text != "https") {
    // A well-formed address with another scheme keeps its URL in the error, while an unparsable
    // one carries none.
    return SendError{SendErrorKind::builder, std::string(full.text)};
  }
  return std::string(full.text);
}

bool is_allowed_header_byte(unsigned char byte) {
  // Accepts tab and every byte from 32 upward except DEL, including bytes of 128 and above. CR, LF
  // and other control bytes are refused, so a value cannot break the header line.
  return byte == '\t' || (byte >= 32 && byte != 127);
}

// Inserts the pairs before any fragment. For example, "/a?x=1#f" with y=2 gives "/a?x=1&y=2#f",
// "/a" gives "/a?y=2", and "/a?" gives "/a?y=2" with no separator after the empty query.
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
  // A case-insensitive comparison. Passing both ranges to std::equal also requires the lengths to
  // match.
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
  // Plain concatenation, with no slash added or removed.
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
    request.address_ = std::get<std::string>(std::move(parsed));
  }
  return request;
}

Request apply_api_key(Request request, const std::optional<std::string>& api_key) {
  if (!api_key || request.failure_) return request;
  std::string value = fmt::format("Bearer {}", *api_key);
  // The whole "Bearer …" value is checked, so a key holding a control character turns the request
  // into a builder failure.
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
  // A content-type the caller has already set is kept.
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
    // Deletion runs on a separate client made from delete_client_options. If that client cannot be
    // created, the shared one is used, and with no shared client, client stays null.
    auto own = Client::create(shared->executor(), delete_client_options());
    if (auto* created = std::get_if<std::shared_ptr<Client>>(&own)) client = std::move(*created);
  }
  auto request =
      start_request(std::move(client), Method::delete_, request_address(gateway_url, path));
  return apply_api_key(std::move(request), api_key);
}

}  // namespace quillbox::gateway
