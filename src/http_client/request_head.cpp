#include "http_client/request_head.h"

#include "http_client/base64.h"

#include <fmt/format.h>

namespace quillbox::http_client::detail {
namespace {

std::string_view method_name(Method method) {
  switch (method) {
  case Method::get:
    return "GET";
  case Method::post:
    return "POST";
  case Method::put:
    return "PUT";
  case Method::delete_:
    break;
  }
  return "DELETE";
}

void append_header(std::string& head, std::string_view name, std::string_view value) {
  head += name;
  head += value.empty() ? ":" : ": ";
  head += value;
  head += "\r\n";
}

// The address without credentials or fragment, as an absolute-form target.
std::string absolute_target(const Address& address) {
  return fmt::format("{}://{}{}", address.tls ? "https" : "http", address.host_header,
                     address.target);
}

}  // namespace

void write_request_head(const Hop& hop, const Proxy* proxy, std::string& head) {
  const bool through_proxy = proxy && !hop.address.tls;
  head.clear();
  head.reserve(256);
  head += method_name(hop.method);
  head += ' ';
  head += through_proxy ? absolute_target(hop.address) : hop.address.target;
  head += " HTTP/1.1\r\n";
  append_header(head, "Host", hop.address.host_header);
  if (through_proxy && proxy->authorization) {
    append_header(head, "Proxy-Authorization", *proxy->authorization);
  }
  if (hop.address.user && !find_header(hop.headers, "authorization")) {
    append_header(head, "authorization",
                  basic_credentials(*hop.address.user, hop.address.password.value_or("")));
  }
  for (const auto& header : hop.headers)
    append_header(head, header.name, header.value);
  if (!find_header(hop.headers, "accept")) append_header(head, "accept", "*/*");
  if (hop.body || hop.method == Method::post || hop.method == Method::put) {
    append_header(head, "Content-Length", std::to_string(hop.body ? hop.body->size() : 0));
  }
  head += "\r\n";
}

}  // namespace quillbox::http_client::detail
