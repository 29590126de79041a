#pragma once
// Hides the password of an address before the address is shown to anyone: every text that
// names a configured address or a request's address goes through this one function.

#include <string>
#include <string_view>

namespace quillbox::http_client {

// The address with the password of its credentials ("scheme://user:password@host...")
// replaced by "***"; everything else, the user name included, as given. A text without a
// password comes back unchanged, whether it parses as an address or not.
std::string redact_password(std::string_view address);

}  // namespace quillbox::http_client
