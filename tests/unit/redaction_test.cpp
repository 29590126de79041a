#include "http_client/redaction.h"
#include "http_client/send_error.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox::http_client {
namespace {

TEST(PasswordRedaction, OnlyThePasswordOfTheCredentialsIsHidden) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://user:secret@gw:7878/api", "http://user:***@gw:7878/api"},
      {"https://user:s%40cr:et@gw/", "https://user:***@gw/"},
      {"http://user@gw/", "http://user@gw/"},
      {"http://user:@gw/", "http://user:@gw/"},
      {"http://gw/a:b@c", "http://gw/a:b@c"},
      {"http://gw/?q=a:b@c", "http://gw/?q=a:b@c"},
      {"http://u:p@gw", "http://u:***@gw"},
      {"not a url:p@x", "not a url:p@x"},
      {"", ""},
  };
  for (const auto& [address, shown] : cases) {
    EXPECT_EQ(redact_password(address), shown) << address;
  }
  EXPECT_EQ((SendError{SendErrorKind::request, "http://u:pw@gw/x"}).description(),
            "error sending request for url (http://u:***@gw/x)");
}

}  // namespace
}  // namespace quillbox::http_client
