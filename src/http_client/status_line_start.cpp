/*
 * Checks the first bytes of an answer against the pattern "HTTP/1.# ###", one byte at a time, so a
 * peer speaking another protocol is recognised before its head is complete.
 */
#include "http_client/status_line_start.h"

#include <algorithm>

namespace quillbox::http_client::detail {
namespace {

// '#' stands for any digit.
constexpr std::string_view status_line_start = "HTTP/1.# ###";
static_assert(status_line_start.size() == status_line_start_size);

bool matches(char received, char expected) {
  if (expected == '#') return received >= '0' && received <= '9';
  return received == expected;
}

}  // namespace

// At most the first twelve bytes are compared and fewer are judged on their own, so "HTT" passes
// and an empty text passes too.
bool may_begin_status_line(std::string_view received) {
  const auto judged = received.substr(0, status_line_start_size);
  return std::equal(judged.begin(), judged.end(), status_line_start.begin(), matches);
}

}  // namespace quillbox::http_client::detail
