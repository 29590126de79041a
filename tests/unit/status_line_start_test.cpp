/*
 * Checks that may_begin_status_line accepts bytes only while they can still grow into an HTTP/1.x
 * status line. That line is "HTTP/1.", one digit, one space and three digits, and anything may
 * follow. Empty input passes. Other protocols' greetings, lowercase, a leading CRLF, HTTP/2, a
 * non-digit version, a tab or a second space, a non-digit code, a space after two digits and a NUL
 * inside the code all fail.
 */
#include "http_client/status_line_start.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox::http_client::detail {
namespace {

TEST(StatusLineStart, OnlyBytesThatCanStillBecomeAStatusLinePass) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"H", true},
      {"HTTP/1.", true},
      {"HTTP/1.0", true},
      {"HTTP/1.1 20", true},
      {"HTTP/1.1 200", true},
      {"HTTP/1.9 999 anything after the start", true},
      {"HTTP/1.1 200\r\n", true},
      {"SSH-2.0-OpenSSH_9.2\r\n", false},
      {"220 mail.example ESMTP\r\n", false},
      {"hello\n", false},
      {"h", false},
      {"\r\nHTTP/1.1 200 OK", false},
      {"HTTP/2 200", false},
      {"HTTP/1.x", false},
      {"HTTP/1.1\t200", false},
      {"HTTP/1.1  200", false},
      {"HTTP/1.1 2x", false},
      {"HTTP/1.1 20 ", false},
      {std::string("HTTP/1.1 2\0", 11), false},
  };
  for (const auto& [received, passes] : cases) {
    EXPECT_EQ(may_begin_status_line(received), passes) << received;
  }
}

}  // namespace
}  // namespace quillbox::http_client::detail
