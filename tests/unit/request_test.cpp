/*
 * Checks request building, where start_request, with_header, with_json_body and with_query each
 * take a Request by value and return it. Once a step fails, the request keeps no headers or body,
 * and later steps change neither it nor its address. JSON bodies are written compact, with sorted
 * keys and a content-type header. Query pairs are form-encoded and placed before any fragment. The
 * address after a query is added must equal the parse of its text, checked against
 * detail::first_hop.
 */
#include "http_client/client.h"
#include "http_client/request.h"
#include "http_client/request_head.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillbox::http_client {
namespace {

// The io_context is never run; only request building is exercised.
class RequestBuilding : public ::testing::Test {
 protected:
  boost::asio::io_context io;
  // Members start in declaration order, so io exists before its executor is given to
  // Client::create.
  std::shared_ptr<Client> client = *Client::create(io.get_executor());

  // Base and path are joined by plain concatenation; no slash is added or removed.
  Request post(std::string_view base, std::string_view path) {
    return start_request(client, Method::post, std::string(base) + std::string(path));
  }
};

// A newline in a header value fails the builder, and the later body and query steps neither revive
// it nor add the query. An address that does not parse also ends up failed.
TEST_F(RequestBuilding, FailedRequestStaysAsItFailed) {
  auto request = with_header(post("http://gw", "/api"), {"authorization", "Bearer bad\nkey"});
  request = with_json_body(std::move(request), json::Value::object({{"a", 1}}));
  request = with_query(std::move(request), {{"k", "v"}});
  EXPECT_EQ(request.failure()->description(), "builder error");
  EXPECT_EQ(request.address(), "http://gw/api");
  EXPECT_TRUE(request.headers().empty());
  EXPECT_FALSE(request.body());

  const auto unparsable = with_header(post("::", "/api"), {"authorization", "Bearer key"});
  EXPECT_EQ(unparsable.failure()->description(), "builder error");
  EXPECT_TRUE(unparsable.headers().empty());
}

TEST_F(RequestBuilding, JsonBodyIsCompactSortedAndEscapedWithContentType) {
  const auto body = json::Value::parse(
      R"({"top_k": 5, "query": "line\nfeed \"q\" \\ \u0001\u001f\u007f / é —", "b": [true, null, -3, 2.5], "a": {}})");
  const auto request = with_json_body(
      with_header(post("http://gw", "/api/v1/recall"), {"authorization", "Bearer k"}), body);
  EXPECT_EQ(*request.body(),
            "{\"a\":{},\"b\":[true,null,-3,2.5],\"query\":\"line\\nfeed \\\"q\\\" \\\\ "
            "\\u0001\\u001f\x7f / \xC3\xA9 \xE2\x80\x94\",\"top_k\":5}");
  EXPECT_EQ(request.headers(), (std::vector<Header>{{"authorization", "Bearer k"},
                                                    {"content-type", "application/json"}}));
}

// A GET made without a body also gets no content-type header.
TEST_F(RequestBuilding, GetCarriesNoBodyAndNoContentType) {
  const auto request = start_request(client, Method::get, "http://gw/health/ready");
  EXPECT_EQ(request.method(), Method::get);
  EXPECT_FALSE(request.body());
  EXPECT_TRUE(request.headers().empty());
}

// A space becomes '+', '&' becomes %26 and '~' becomes %7E. "*-._" stay as they are, and UTF-8
// bytes become uppercase %XX. An existing query is extended with '&' before the fragment, and a
// bare trailing '?' takes the pair with no '&'.
TEST_F(RequestBuilding, QueryPairsAreFormEncodedInOrder) {
  struct Case {
    std::string gateway_url;
    std::vector<QueryPair> pairs;
    std::string address;
  };
  const Case cases[] = {
      {"http://gw", {{"entity", "a b&c"}, {"depth", "2"}}, "http://gw/api?entity=a+b%26c&depth=2"},
      {"http://gw", {{"q", "caf\xC3\xA9 *-._~"}}, "http://gw/api?q=caf%C3%A9+*-._%7E"},
      {"http://gw", {}, "http://gw/api"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_query(post(c.gateway_url, "/api"), c.pairs).address(), c.address);
  }
  EXPECT_EQ(with_query(post("http://gw/?v=1#top", ""), {{"k", "v"}}).address(),
            "http://gw/?v=1&k=v#top");
  EXPECT_EQ(with_query(post("http://gw/x?", ""), {{"k", "v"}}).address(), "http://gw/x?k=v");
}

// A query added to an address parsed already is taken without parsing the whole text again;
// what goes out must be the parse of that text all the same.
TEST_F(RequestBuilding, AddressWithQueryIsSentAsItsTextParses) {
  // The forms cover scheme and host case, userinfo, an IPv6 host with port and a dot segment, a
  // percent-encoded or non-ASCII host, raw spaces, an empty port, an existing query, an empty
  // query, a lone fragment, and a double slash with ';'.
  const std::string addresses[] = {
      "http://gw/api",
      "HTTP://GW.Example:80/api",
      "http://u:pa%20ss@gw:7878/x",
      "http://[::1]:7878/a/..",
      "http://gw%41/x",
      "http://gw.\xE4\xBE\x8B/",
      "http://gw/a b/\xC3\xA9",
      "http://gw:/",
      "http://gw/?v=1#top",
      "http://gw/x?",
      "http://gw/#f",
      "https://gw//x;y",
  };
  // The last set has an empty key and value; the second puts reserved characters in a value.
  const std::vector<QueryPair> queries[] = {
      {{"entity", "a b&c"}, {"depth", "2"}},
      {{"q", "caf\xC3\xA9 *-._~?#/=%+"}},
      {{"", ""}},
  };
  for (const auto& address : addresses) {
    for (const auto& pairs : queries) {
      auto request = with_query(start_request(client, Method::get, address), pairs);
      const auto parsed = parse_address(request.address());
      // Both the reparse and the first hop must succeed before their addresses are compared.
      const auto hop = detail::first_hop(request);
      ASSERT_TRUE(parsed && hop) << address;
      EXPECT_EQ((*hop)->address, *parsed) << address;
    }
  }
}

}  // namespace
}  // namespace quillbox::http_client
