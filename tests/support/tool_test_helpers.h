#pragma once
// Pieces the tool integration tests share: the key they call with, the request heads the client
// writes, a body cut off mid-way, and the loops that call a table of cases and judge the
// answers whole.
//
//   const ReplyCase cases[] = {{"quillbox_status", "{}", Answer(200, "ok"), "..."}};
//   for (const auto& c : cases)
//     expect_reply_answer(test_key, c);

#include "support/fake_gateway.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillbox::test {

// The API key the tool tests call with; `request_head` expects it as the bearer token.
inline const std::string test_key = "k";

// The head of a request to `gateway` as the client writes it with `test_key`; a body brings its
// content type and length.
std::string request_head(const FakeGateway& gateway, std::string_view method,
                         std::string_view target,
                         std::optional<std::size_t> body_length = std::nullopt);

// An answer whose head announces ten body bytes, of which half are sent before the
// connection closes.
Answer broken_answer(std::uint16_t status);

// `text` written `times` times in a row.
std::string repeat_text(std::string_view text, std::size_t times);

// The header of a hydration report that was not a dry run, with its three counts.
std::string written_hydration_header(std::string_view isolated = "0", std::string_view edges = "0",
                                     std::string_view unresolved = "0");

// One call and the text it must answer.
struct CallCase {
  std::string tool;
  std::string arguments;
  std::string text;
};

// One call, the gateway's reply to it, and the text it must answer.
struct ReplyCase {
  std::string tool;
  std::string arguments;
  Answer reply;
  std::string text;
};

// Calls the case's tool against a fresh gateway that gives `c.reply`, and expects `c.text`,
// not flagged as an error, after exactly one request.
void expect_reply_answer(const std::optional<std::string>& key, const ReplyCase& c);

// Calls every case against one gateway and expects its text, not flagged as an error; the
// gateway must see no request at all, as checks fail before anything is sent.
void expect_answers_without_requests(const std::optional<std::string>& key,
                                     std::span<const CallCase> cases);

// Calls `tool` with `test_key` at `url`, where nothing listens, and expects the unreachable
// text naming `url`, not flagged as an error.
void expect_unreachable_answer(const std::string& url, std::string_view tool,
                               std::optional<std::string_view> arguments);

}  // namespace quillbox::test
