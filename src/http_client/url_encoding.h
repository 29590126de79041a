#pragma once
// Percent-encoding of texts that go into an address.

#include <string>
#include <string_view>

namespace quillbox::http_client {

// The text as one URL path segment: letters, digits, "-", "_" and "~" are kept; every other
// byte (full stop, "/", "?", "#", blank and non-ASCII bytes included) becomes "%XX" with
// upper-case hexadecimal digits, so the result can never split the path or form a dot segment.
std::string encode_path_segment(std::string_view text);

// The text as a key or value of an application/x-www-form-urlencoded query: letters, digits,
// "*", "-", "." and "_" are kept, a blank becomes "+", every other byte becomes "%XX" with
// upper-case hexadecimal digits.
std::string form_encode(std::string_view text);

}  // namespace quillbox::http_client
