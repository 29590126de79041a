#pragma once
// An HTTP request under construction. Every step takes the request by value and gives it
// back; a request that failed while being built keeps its first failure, every later step
// leaves it unchanged, and sending it fails at once with that failure before anything
// reaches the network. Typical use in a request builder:
//
//   auto request = http_client::start_request(client, http_client::Method::post,
//                                             "https://api.example/v1/items");
//   request = http_client::with_header(std::move(request), {"authorization", "Bearer k"});
//   request = http_client::with_json_body(std::move(request), body);

#include "errors/result.h"
#include "http_client/address.h"
#include "http_client/send_error.h"
#include "json/parse.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::http_client {

class Client;
class Request;

namespace detail {
struct Hop;
// For the client module: the request's method, address, headers and body as its first hop,
// moved out of the request, which keeps its address text and client; or why its address cannot
// be sent.
Result<Hop, SendError> take_hop(Request& request);
}  // namespace detail

enum class Method { get, post, put, delete_ };

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};

// Header names compare without regard to case.
bool has_name(const Header& header, std::string_view name);
// The first header named `name`, or nullptr.
const Header* find_header(const std::vector<Header>& headers, std::string_view name);

struct QueryPair {
  std::string key;
  std::string value;
};

class Request {
 public:
  Method method() const { return method_; }
  // The parsed address, with any query pairs added; empty when it did not parse.
  const std::string& address() const { return address_; }
  // In the order they were added; names are lower case.
  const std::vector<Header>& headers() const { return headers_; }
  // Absent for requests without a body, which then carry no content type either.
  const std::optional<std::string>& body() const { return body_; }
  // The first failure met while building, which the send reports.
  const std::optional<SendError>& failure() const { return failure_; }
  const std::shared_ptr<Client>& client() const { return client_; }

 private:
  friend Request start_request(std::shared_ptr<Client> client, Method method,
                               std::string_view address);
  friend Request start_request(std::shared_ptr<Client> client, Method method, Address address);
  friend Request with_header(Request request, Header header);
  friend Request with_json_text(Request request, std::string json_text);
  friend Request with_query(Request request, const std::vector<QueryPair>& pairs);
  friend Result<detail::Hop, SendError> detail::take_hop(Request& request);

  std::shared_ptr<Client> client_;
  Method method_ = Method::get;
  std::string address_;
  // The address as `start_request` parsed it, so that sending does not parse it again; absent
  // once a step has changed the address.
  std::optional<Address> parsed_;
  std::vector<Header> headers_;
  std::optional<std::string> body_;
  std::optional<SendError> failure_;
};

// A request with the method and no headers, body or query of its own, to be sent by
// `client`. An address that is not an absolute URL with a host fails the request as a
// "builder error" without address; one whose scheme is neither http nor https fails it as a
// "builder error" naming the address.
Request start_request(std::shared_ptr<Client> client, Method method, std::string_view address);
// The same on an address that parse_address gave, which is not parsed again.
Request start_request(std::shared_ptr<Client> client, Method method, Address address);

// Adds the header after those already added; its name must be lower case. A value holding a
// byte from 0 to 8, 10 to 31, or 127 fails the request instead, so such a value never reaches
// the network.
Request with_header(Request request, Header header);

// The object as compact JSON (keys in ascending byte order) as the body, with
// "content-type: application/json" unless the request already names a content type.
Request with_json_body(Request request, const json::Value& object);
// The same with a body that is JSON written already.
Request with_json_text(Request request, std::string json_text);

// Appends the pairs, form-encoded and in the order given, to the address's query.
Request with_query(Request request, const std::vector<QueryPair>& pairs);

}  // namespace quillbox::http_client
