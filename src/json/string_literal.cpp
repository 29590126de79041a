#include "json/string_literal.h"

#include "json/json_write.h"
#include "json/plain_run.h"
#include "json/utf8.h"

namespace quillbox::json {
namespace {

constexpr std::string_view hex_digits = "0123456789abcdef";

// The short escapes that the one writer uses; every other byte below 0x20 becomes \u00xx.
constexpr char short_escape(unsigned char byte) {
  switch (byte) {
  case '\b':
    return 'b';
  case '\t':
    return 't';
  case '\n':
    return 'n';
  case '\f':
    return 'f';
  case '\r':
    return 'r';
  case '"':
    return '"';
  case '\\':
    return '\\';
  default:
    return 0;
  }
}

constexpr bool is_escaped(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }

constexpr std::size_t escaped_size(unsigned char byte) { return short_escape(byte) ? 2 : 6; }

// The literal's size when `text` is valid UTF-8; 0 (no literal is that short) otherwise. Plain
// ASCII is passed over a word at a time.
std::size_t valid_literal_size(std::string_view text) {
  std::size_t size = text.size() + 2;
  for (std::size_t at = 0; at < text.size();) {
    if (text.size() - at >= 8) {
      const int plain = plain_prefix<Multibyte::ends_run>(text.data() + at);
      at += static_cast<std::size_t>(plain);
      if (plain == 8) continue;
    }
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (is_escaped(byte)) size += escaped_size(byte) - 1;
      ++at;
      continue;
    }
    const auto sequence = utf8::decode(text.substr(at));
    if (sequence.length == 0) return 0;
    at += sequence.length;
  }
  return size;
}

void append_escape(std::string& out, unsigned char byte) {
  out += '\\';
  if (const char letter = short_escape(byte)) {
    out += letter;
    return;
  }
  out += "u00";
  out += hex_digits[byte >> 4];
  out += hex_digits[byte & 0xF];
}

}  // namespace

StringLiteral::StringLiteral(std::string_view text) : text_(text), size_(valid_literal_size(text)) {
  if (size_ != 0) return;
  written_ = write_json(nlohmann::json(text));
  size_ = written_.size();
}

void StringLiteral::append_to(std::string& out) const {
  if (!written_.empty()) {
    out += written_;
    return;
  }
  out += '"';
  std::size_t run = 0;  // where the bytes not yet appended begin
  for (std::size_t at = 0; at < text_.size();) {
    // The text is valid here, so every byte of a multi-byte sequence goes out as it is.
    if (text_.size() - at >= 8) {
      const int plain = plain_prefix<Multibyte::is_plain>(text_.data() + at);
      at += static_cast<std::size_t>(plain);
      if (plain == 8) continue;
    }
    const auto byte = static_cast<unsigned char>(text_[at]);
    ++at;
    if (!is_escaped(byte)) continue;
    out.append(text_.substr(run, at - 1 - run));
    append_escape(out, byte);
    run = at;
  }
  out.append(text_.substr(run));
  out += '"';
}

}  // namespace quillbox::json
