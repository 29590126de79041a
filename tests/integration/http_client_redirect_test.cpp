/*
 * Checks how the client follows redirects from a FakeGateway: which method and body the follow-up
 * request carries for each redirect status, how a relative Location is resolved, and when the
 * authorization header goes along.
 */
#include "http_client/client.h"
#include "support/client_exchange.h"
#include "support/fake_gateway.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox::http_client {
namespace {

using test::Answer;
using test::exchange;
using test::FakeGateway;

TEST(HttpClientRedirects, SeeOtherTurnsAPostIntoAGetWhileTemporaryKeepsMethodAndBody) {
  const struct {
    std::uint16_t status;
    std::string method;
    std::string body;
  } cases[] = {{301, "GET", ""},
               {302, "GET", ""},
               {303, "GET", ""},
               {307, "POST", R"({"k":"v"})"},
               {308, "POST", R"({"k":"v"})"}};
  for (const auto& c : cases) {
    FakeGateway gateway;
    // next?x=1 is relative, so it replaces the last segment of /a/b, giving /a/next?x=1.
    gateway.enqueue(Answer(c.status, "", {{"Location", "next?x=1"}}));
    const auto result = exchange([&](const std::shared_ptr<Client>& client) {
      auto request = start_request(client, Method::post, gateway.url() + "/a/b");
      request = with_header(std::move(request), {"authorization", "Bearer k"});
      return with_json_body(std::move(request), json::Value::object({{"k", "v"}}));
    });
    EXPECT_EQ(result.body, "{}") << c.status;
    const auto requests = gateway.requests();
    ASSERT_EQ(requests.size(), 2u) << c.status;
    EXPECT_EQ(requests[1].method, c.method) << c.status;
    EXPECT_EQ(requests[1].target, "/a/next?x=1") << c.status;
    EXPECT_EQ(requests[1].body, c.body) << c.status;
    // The follow-up has a content-type exactly when it kept the body, which is for 307 and 308.
    EXPECT_EQ(requests[1].header("content-type").has_value(), !c.body.empty()) << c.status;
    // Authorization is kept for every status here, since each redirect stays on the same address
    // and port.
    EXPECT_EQ(requests[1].header("authorization"), "Bearer k") << c.status;
  }
}

TEST(HttpClientRedirects, AuthorizationStaysBehindWhenARedirectLeavesTheOrigin) {
  FakeGateway gateway;
  FakeGateway elsewhere;
  // The two gateways listen on different ports, so the hop to elsewhere leaves the origin even
  // though both are on the same host.
  gateway.enqueue(Answer(302, "", {{"Location", elsewhere.url() + "/there"}}));
  elsewhere.enqueue(Answer(307, "", {{"Location", gateway.url() + "/back"}}));
  const auto result = exchange([&](const std::shared_ptr<Client>& client) {
    return with_header(start_request(client, Method::get, gateway.url() + "/here"),
                       {"authorization", "Bearer secret"});
  });
  EXPECT_EQ(result.body, "{}");
  const auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer secret");
  ASSERT_EQ(elsewhere.requests().size(), 1u);
  EXPECT_EQ(elsewhere.requests()[0].header("authorization"), std::nullopt);
  // Once dropped it does not come back on the way home.
  EXPECT_EQ(requests[1].target, "/back");
  EXPECT_EQ(requests[1].header("authorization"), std::nullopt);
}

}  // namespace
}  // namespace quillbox::http_client
