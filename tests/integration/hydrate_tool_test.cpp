/*
 * Tests of the quillbox_hydrate tool against a fake gateway that records each request and answers
 * from a queue of canned replies. They check the POST it sends (path, optional dry_run query,
 * bearer header, empty body), how the reply's status and body become the result text, the one
 * retry after a 502 or 503, and the failure on an address that is not a URL.
 */
#include "support/fake_gateway.h"
#include "support/tool_call.h"
#include "support/tool_test_helpers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace quillbox::test {
namespace {

// Runs one call against a gateway that answers once with reply and returns its text, or "<no
// text>" when the result has none, so a comparison still prints something readable.
std::string hydrate(Answer reply) {
  FakeGateway gateway;
  gateway.enqueue(std::move(reply));
  const auto answer = call_tool({gateway.url(), std::nullopt}, "quillbox_hydrate", "{}");
  EXPECT_FALSE(answer.is_error);
  return answer.text.value_or("<no text>");
}

// Only dry_run true adds the query and switches the wording; false, null and an absent field all
// mean a real write. A key adds a lower-case authorization line before accept, and with no key no
// such line is sent.
TEST(HydrateTool, PostsWithoutBodyAndAsksForADryRunOnlyWhenTrue) {
  FakeGateway gateway;
  const struct {
    std::optional<std::string> key;
    std::optional<std::string> arguments;
    std::string target;
    std::string authorization;
    std::string mode;
    std::string verb;
  } cases[] = {
      {"k", R"({"dry_run":true})", "/api/v1/graph/hydrate?dry_run=true",
       "authorization: Bearer k\r\n", "DRY RUN — no edges written", "would be created"},
      {std::nullopt, R"({"dry_run":false})", "/api/v1/graph/hydrate", "", "edges written",
       "created"},
      {std::nullopt, R"({"dry_run":null})", "/api/v1/graph/hydrate", "", "edges written",
       "created"},
      {"k", std::nullopt, "/api/v1/graph/hydrate", "authorization: Bearer k\r\n", "edges written",
       "created"},
  };
  for (const auto& c : cases) {
    // Each call gets its own queued answer, and the counts 4, 2 and 1 land in the same report
    // lines whatever the mode.
    gateway.enqueue(Answer(200, R"({"isolated_count":4,"edges_created":2,"unresolved_count":1})"));
    const auto answer = call_tool({gateway.url(), c.key}, "quillbox_hydrate", c.arguments);
    EXPECT_EQ(answer.text, fmt::format("## Graph hydration ({})\n\n- Isolated nodes found: 4\n"
                                       "- Edges {}: 2\n- Still unresolved: 1\n",
                                       c.mode, c.verb));
  }
  const auto requests = gateway.requests();
  // One request per case, in case order, so requests[i] pairs with cases[i].
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].head,
              fmt::format("POST {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n{}accept: */*\r\n"
                          "Content-Length: 0\r\n\r\n",
                          cases[i].target, gateway.port(), cases[i].authorization));
    EXPECT_EQ(requests[i].body, "");
  }
}

// Any 2xx, even 299, is success; a success body that is not a report names the parse failure with
// the raw body, shown empty when empty. From 300 up the status and body are quoted, with "no body"
// for an empty one; an unreadable body reads "no body" in both branches.
TEST(HydrateTool, AnswersOtherStatusesAndUnparsableBodiesWithText) {
  const struct {
    Answer reply;
    std::string text;
  } cases[] = {
      {Answer(200, "ok"), "could not parse hydration report: ok"},
      {Answer(201, ""), "could not parse hydration report: "},
      {Answer(204, ""), "could not parse hydration report: "},
      {Answer(200, "{} x"), "could not parse hydration report: {} x"},
      {broken_answer(200), "could not parse hydration report: no body"},
      {Answer(299, "{}"), written_hydration_header()},
      {Answer(300, "{}"), "gateway returned 300: {}"},
      {Answer(404, ""), "gateway returned 404: no body"},
      {Answer(500, "down\nhard"), "gateway returned 500: down\nhard"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hydrate(c.reply), c.text) << c.reply.status;
}

// After a busy answer the tool tries once more and reports the second outcome; when the retry gets
// no answer, the first answer is reported instead.
TEST(HydrateTool, JudgesTheSecondAnswerAfterABusyGatewayOrElseTheFirst) {
  // The busy answer closes its connection, so that the failing retry needs a new one.
  const Answer held(502, "held", {{"Connection", "close"}});
  const struct {
    Answer first;
    Reply second;
    std::string text;
  } cases[] = {
      {Answer(503, "busy"), Answer(200, R"({"isolated_count":1})"), written_hydration_header("1")},
      {held, Fault::close_without_answer, "gateway returned 502: held"},
      // The retry's connection is read whole and closed: that request is not sent again.
      {Answer(503, "held"), Fault::close_without_answer, "gateway returned 503: held"},
  };
  for (const auto& c : cases) {
    // A fresh gateway per case keeps each request count at exactly the two attempts.
    FakeGateway gateway;
    gateway.enqueue(c.first);
    gateway.enqueue(c.second);
    EXPECT_EQ(call_tool({gateway.url(), std::nullopt}, "quillbox_hydrate", "{}").text, c.text);
    EXPECT_EQ(gateway.requests().size(), 2u);
  }
}

// An address that is not a URL fails while the request is being built, before any connection is
// tried.
TEST(HydrateTool, AnUnparsableGatewayAddressFailsAtOnce) {
  EXPECT_EQ(call_tool({"not a url", std::nullopt}, "quillbox_hydrate", "{}").text,
            "request failed: builder error");
}

}  // namespace
}  // namespace quillbox::test
