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

namespace detail {

// One hop of a request: what the first send or a followed redirect puts on the wire.
struct Hop {
  Method method = Method::get;
  Address address;
  std::vector<Header> headers;
  std::optional<std::string> body;
};

// For the client module: the request's method, address, headers and body as its first hop,
// which stays in the request (so that sending moves none of it), or why its address cannot be
// sent. The request keeps its address text.
Result<const Hop*, SendError> first_hop(Request& request);

}  // namespace detail

class Request {
 public:
  Method method() const { return hop_.method; }
  // The parsed address, with any query pairs added; empty when it did not parse.
  const std::string& address() const { return address_.empty() ? hop_.address.text : address_; }
  // In the order they were added; names are lower case.
  const std::vector<Header>& headers() const { return hop_.headers; }
  // Absent for requests without a body, which then carry no content type either.
  const std::optional<std::string>& body() const { return hop_.body; }
  // The first failure met while building, which the send reports.
  const std::optional<SendError>& failure() const { return failure_; }
  const std::shared_ptr<Client>& client() const { return client_; }

 private:
  Request() = default;
  Request(std::shared_ptr<Client> client, Method method, Address&& address)
      : client_(std::move(client)), hop_{method, std::move(address), {}, std::nullopt},
        parsed_(true) {}

  friend Request start_request(std::shared_ptr<Client> client, Method method,
                               std::string_view address);
  friend Request start_request(std::shared_ptr<Client> client, Method method, Address address);
  friend Request with_header(Request request, Header header);
  friend Request with_json_text(Request request, std::string json_text);
  friend Request with_query(Request request, const std::vector<QueryPair>& pairs);
  friend Result<const detail::Hop*, SendError> detail::first_hop(Request& request);

  std::shared_ptr<Client> client_;
  // Its address is the parse that `start_request` made, so that sending does not parse again,
  // while `parsed_` holds; the text is then the request's address.
  detail::Hop hop_;
  bool parsed_ = false;
  // The address text once a step has changed it without a parse of its own; empty otherwise.
  std::string address_;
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
