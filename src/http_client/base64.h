#pragma once
// Base64 with padding, for the Basic credentials of proxies and addresses.

#include <string>
#include <string_view>

namespace quillbox::http_client {

std::string base64_encode(std::string_view bytes);

// "Basic " and the base64 of "user:password".
std::string basic_credentials(std::string_view user, std::string_view password);

}  // namespace quillbox::http_client
