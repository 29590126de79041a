/*
 * Checks the two URL encoders byte by byte against a table of inputs. Both keep letters and digits
 * and write every other byte as upper-case hex. The path-segment encoder also keeps -_~ and writes
 * a space as %20. The form encoder instead keeps * and ., writes a space as + and escapes ~.
 */
#include "http_client/url_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox::http_client {
namespace {

struct EncodingCase {
  std::string text;
  std::string path_segment;
  std::string form;
};

TEST(UrlEncoding, KeepsOnlyItsOwnSetAndWritesUpperCaseHex) {
  // The dots rows show that a path segment escapes each '.', so ".." becomes %2E%2E, while a form
  // leaves dots as they are.
  const EncodingCase cases[] = {
      {"", "", ""},
      {"AZaz09", "AZaz09", "AZaz09"},
      {"a/b c", "a%2Fb%20c", "a%2Fb+c"},
      {"a b&c", "a%20b%26c", "a+b%26c"},
      {"-_~", "-_~", "-_%7E"},
      {"*.", "%2A%2E", "*."},
      {"..", "%2E%2E", ".."},
      {"?#%+=", "%3F%23%25%2B%3D", "%3F%23%25%2B%3D"},
      {"\xC3\xA9\xE2\x80\x94", "%C3%A9%E2%80%94", "%C3%A9%E2%80%94"},
      {std::string("\0\t\x7F\xFF", 4), "%00%09%7F%FF", "%00%09%7F%FF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_path_segment(c.text), c.path_segment) << c.text;
    EXPECT_EQ(form_encode(c.text), c.form) << c.text;
  }
}

}  // namespace
}  // namespace quillbox::http_client
