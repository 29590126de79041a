/*
 * Checks that render_status writes the overall gateway status in bold after a check mark or a
 * ballot X, then a table of dependency checks. Only the exact text "ready" earns the check mark. A
 * missing or non-string status reads "unknown". Each check row is marked by whether its status is
 * "up", and a string error is added in parentheses. An empty checks array gives a "No dependency
 * checks reported." line, while a non-array adds nothing. Codes 200 to 599 render; other codes and
 * bodies that are not JSON give the gateway error text.
 */
#include "render/render_status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quillbox {
namespace {

struct Case {
  std::uint16_t status;
  std::string body;
  std::string expected;
};

// U+2713 and U+2717 as UTF-8 bytes, written out so the test checks the bytes themselves.
#define CHECK_MARK "\xE2\x9C\x93"
// Both macros join to neighbouring literals by adjacent string-literal concatenation.
#define BALLOT_X "\xE2\x9C\x97"

// At 503 the overall line is still rendered, and the mark follows the status text, not the HTTP
// code; 599 is still inside the window.
TEST(RenderStatus, RendersOverallStatusAndCheckRows) {
  const std::string checks = R"("checks":[{"name":"db","status":"up"},)"
                             R"({"name":"queue","status":"down","error":"timeout"}])";
  const std::string table = "\n"
                            "\n"
                            "| Component | Status |\n"
                            "|-----------|--------|\n"
                            "| db | " CHECK_MARK " up |\n"
                            "| queue | " BALLOT_X " down (timeout) |";
  const Case cases[] = {
      {200, R"({"status":"ready",)" + checks + "}",
       CHECK_MARK " Gateway status: **ready**" + table},
      {503, R"({"status":"degraded",)" + checks + "}",
       BALLOT_X " Gateway status: **degraded**" + table},
      {599, R"({"status":"ready","checks":[]})",
       CHECK_MARK " Gateway status: **ready**\n  No dependency checks reported."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render::render_status(c.status, c.body), c.expected) << c.body;
  }
}

// The match is case-sensitive and untrimmed, and the text appears between the ** unescaped. A
// non-object body, null included, reads "unknown".
TEST(RenderStatus, OverallStatusIsReadyOnlyForTheExactText) {
  const Case cases[] = {
      {200, R"({"status":"Ready"})", BALLOT_X " Gateway status: **Ready**"},
      {200, R"({"status":" ready"})", BALLOT_X " Gateway status: ** ready**"},
      {200, R"({"status":true})", BALLOT_X " Gateway status: **unknown**"},
      {200, R"({})", BALLOT_X " Gateway status: **unknown**"},
      {200, R"([{"status":"ready"}])", BALLOT_X " Gateway status: **unknown**"},
      {200, "42", BALLOT_X " Gateway status: **unknown**"},
      {200, "null", BALLOT_X " Gateway status: **unknown**"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render::render_status(c.status, c.body), c.expected) << c.body;
  }
}

// No table and no "No dependency checks" line is written for any of these.
TEST(RenderStatus, ChecksThatAreNoArrayAddNothing) {
  for (const std::string checks : {"null", "{}", "\"db\"", "1"}) {
    EXPECT_EQ(render::render_status(200, R"({"status":"ready","checks":)" + checks + "}"),
              CHECK_MARK " Gateway status: **ready**")
        << checks;
  }
}

// "UP" is not "up", so it gets the X. An empty error string still prints "()". The numeric and
// null errors are dropped. A missing name or a non-string status shows "?".
TEST(RenderStatus, RowsTakeDefaultsAndTheErrorOnlyWhenItIsAText) {
  EXPECT_EQ(render::render_status(200,
                                  R"({"status":"ready","checks":["db",{"name":"a","status":"UP",)"
                                  R"("error":""},{"name":"b","status":"up","error":7},)"
                                  R"({"name":"c","status":"up","error":null},{"status":5}]})"),
            CHECK_MARK " Gateway status: **ready**\n"
                       "\n"
                       "| Component | Status |\n"
                       "|-----------|--------|\n"
                       "| ? | " BALLOT_X " ? |\n"
                       "| a | " BALLOT_X " UP () |\n"
                       "| b | " CHECK_MARK " up |\n"
                       "| c | " CHECK_MARK " up |\n"
                       "| ? | " BALLOT_X " ? |");
}

// The body "no body" is not JSON, so it gives the error line and prints just like an empty body.
// Two values in one body ("{} {}") also do not parse.
TEST(RenderStatus, GivesTheGatewayErrorOutsideTheWindowOrForABodyThatIsNotJson) {
  const Case cases[] = {
      {200, "", "gateway returned 200: no body"},
      {200, "ok", "gateway returned 200: ok"},
      {200, "no body", "gateway returned 200: no body"},
      {200, "{} {}", "gateway returned 200: {} {}"},
      {600, R"({"status":"ready"})", R"(gateway returned 600: {"status":"ready"})"},
      {199, R"({"status":"ready"})", R"(gateway returned 199: {"status":"ready"})"},
      {0, "", "gateway returned 0: no body"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render::render_status(c.status, c.body), c.expected) << c.status << " " << c.body;
  }
}

}  // namespace
}  // namespace quillbox
