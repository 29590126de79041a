/*
 * Percent-encodes text byte by byte for two places in an address, a path segment and a form query.
 * Both share the ASCII-only letter and digit test and the "%XX" writer.
 */
#include "http_client/url_encoding.h"

namespace quillbox::http_client {
namespace {

// Plain range comparisons, so no byte above 0x7F ever counts as a letter, whatever the locale.
bool is_alphanumeric(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9');
}

// High nibble first: byte 0xE9 appends "%E9" and byte 0x2F appends "%2F".
void append_percent_encoded(std::string& out, unsigned char byte) {
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  out += '%';
  out += hex_digits[byte >> 4];
  out += hex_digits[byte & 0x0F];
}

}  // namespace

std::string encode_path_segment(std::string_view text) {
  std::string out;
  // Reserving the input's size covers text with nothing to escape; each escaped byte adds two more
  // characters.
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_alphanumeric(byte) || c == '-' || c == '_' || c == '~') {
      out += c;
    } else {
      append_percent_encoded(out, byte);
    }
  }
  return out;
}

std::string form_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_alphanumeric(byte) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      append_percent_encoded(out, byte);
    }
  }
  return out;
}

}  // namespace quillbox::http_client
