// The gateway's rules for its requests: the address joined as it stands, the bearer key, and
// the client of its own that a delete goes on.

#include "http_client/client.h"
#include "http_client/request.h"
#include "tools/gateway_request.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillbox::tools {
namespace {

using http_client::Client;
using http_client::Header;
using http_client::Method;
using http_client::Request;
using http_client::SendErrorKind;

class GatewayRequest : public ::testing::Test {
 protected:
  boost::asio::io_context io;
  // The result of create is dereferenced with no check, so the fixture assumes client creation
  // succeeds. The io_context is never run, so the tests only inspect the requests they build.
  std::shared_ptr<Client> client = *Client::create(io.get_executor());

  Request post(std::string_view gateway_url, std::string_view path) {
    // request_address joins the base and the path before start_request checks the result.
    return http_client::start_request(client, Method::post, request_address(gateway_url, path));
  }
};

TEST_F(GatewayRequest, JoinsBaseAndPathAsTheyStandAndRejectsAddressesWithoutHost) {
  struct Case {
    std::string gateway_url;
    std::string path;
    std::string address;                      // when the request is built
    std::optional<std::string> failure_text;  // when it is not
  };
  // Joining is plain concatenation: a base that ends in "/" gives a double slash, and percent
  // escapes and ".." are kept. A base with no host, a bad port, a space or no scheme gives an
  // empty address and a builder failure. Only the unsupported scheme puts the joined URL into the
  // description.
  const Case cases[] = {
      {"http://127.0.0.1:8080", "/api/v1/recall", "http://127.0.0.1:8080/api/v1/recall", {}},
      {"http://127.0.0.1:8080/", "/api/v1/recall", "http://127.0.0.1:8080//api/v1/recall", {}},
      {"https://gw.example/base", "/health/ready", "https://gw.example/base/health/ready", {}},
      {"http://gw", "/api/v1/capsules/a%2Fb%20c", "http://gw/api/v1/capsules/a%2Fb%20c", {}},
      {"http://gw/a/..", "/x", "http://gw/a/../x", {}},
      {"not a url", "/api", "", "builder error"},
      {"", "/api", "", "builder error"},
      {"http://", "", "", "builder error"},
      {"localhost:8080", "/api", "", "builder error"},
      {"http://gw:99999", "/api", "", "builder error"},
      {"http://exa mple.test", "/api", "", "builder error"},
      {"http://gw.example /", "/api", "", "builder error"},
      {"ftp://gw", "/api", "", "builder error for url (ftp://gw/api)"},
  };
  for (const auto& c : cases) {
    const auto request = post(c.gateway_url, c.path);
    EXPECT_EQ(request.address(), c.address) << c.gateway_url;
    // The failure kind is builder in every failing case, and the description text varies as the
    // cases list it.
    if (c.failure_text) {
      ASSERT_TRUE(request.failure()) << c.gateway_url;
      EXPECT_EQ(request.failure()->kind, SendErrorKind::builder);
      EXPECT_EQ(request.failure()->description(), *c.failure_text);
    } else {
      EXPECT_FALSE(request.failure()) << c.gateway_url;
    }
  }
}

TEST_F(GatewayRequest, BearerHeaderOrFailureByTheKeysBytes) {
  struct Case {
    std::optional<std::string> key;
    std::optional<std::string> header_value;  // nullopt: no header
    bool fails;
  };
  // An absent key adds no header, and an empty key still adds "Bearer " with nothing after it.
  // Tab, space and bytes from 0x80 up pass through. A line feed, carriage return, NUL, other
  // control bytes below space and 0x7F fail the request.
  const Case cases[] = {
      {std::nullopt, std::nullopt, false},
      {"", "Bearer ", false},
      {"secret", "Bearer secret", false},
      {"a\tb c~", "Bearer a\tb c~", false},
      {"\x80\xC3\xA9\xFF", "Bearer \x80\xC3\xA9\xFF", false},
      {"a\nb", std::nullopt, true},
      {"a\rb", std::nullopt, true},
      {std::string("a\0b", 3), std::nullopt, true},
      {"\x08", std::nullopt, true},
      {"\x1F", std::nullopt, true},
      {"\x7F", std::nullopt, true},
  };
  for (const auto& c : cases) {
    // The key is applied to a valid POST, so any failure comes from the key alone.
    const auto request = apply_api_key(post("http://gw", "/api"), c.key);
    EXPECT_EQ(request.failure().has_value(), c.fails) << c.key.value_or("<none>");
    if (c.fails) {
      EXPECT_EQ(request.failure()->description(), "builder error");
      // A request that failed on its key carries no headers at all.
      EXPECT_TRUE(request.headers().empty());
    } else if (c.header_value) {
      EXPECT_EQ(request.headers(), (std::vector<Header>{{"authorization", *c.header_value}}));
    } else {
      EXPECT_TRUE(request.headers().empty());
    }
  }
}

TEST_F(GatewayRequest, DeleteGoesOnAClientOfItsOwnWithTheBearerHeader) {
  // delete_request joins the address the same way, so the trailing slash doubles here too.
  const auto request = delete_request(client, "http://gw/", "/api/v1/skills/s", std::string("k"));
  EXPECT_EQ(request.method(), Method::delete_);
  EXPECT_EQ(request.address(), "http://gw//api/v1/skills/s");
  EXPECT_EQ(request.headers(), (std::vector<Header>{{"authorization", "Bearer k"}}));
  ASSERT_TRUE(request.client());
  // The delete's client is non-null and differs from the fixture's client, which is the "client of
  // its own".
  EXPECT_NE(request.client(), client);
  EXPECT_FALSE(request.body());
}

}  // namespace
}  // namespace quillbox::tools
