/*
 * Reads a string literal's body by scanning it eight bytes at a time with plain_prefix and
 * stopping at each quote, backslash, control byte or non-ASCII byte. Each multi-byte sequence is
 * checked by utf8::decode. Each escape is resolved by read_escape and its helpers into the
 * caller's buffer. Every helper moves the shared cursor past the bytes it consumed, so read_string
 * resumes just after each escape.
 */
#include "json/read_string.h"

#include "json/plain_run.h"
#include "json/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace quillbox::json {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits of a \u escape, at `at`; -1 when there are not four.
int read_hex4(const char*& at, const char* end) {
  // Checked first, so reading the four digits never passes the end of the input.
  if (end - at < 4) return -1;
  int code = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_digit(at[i]);
    if (digit < 0) return -1;
    code = code * 16 + digit;
  }
  at += 4;
  return code;
}

void append_utf8(char32_t code_point, std::string& out) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (code_point < 0x80) {
    out += byte(code_point);
  } else if (code_point < 0x800) {
    out += byte(0xC0 | (code_point >> 6));
    out += byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += byte(0xE0 | (code_point >> 12));
    out += byte(0x80 | ((code_point >> 6) & 0x3F));
    out += byte(0x80 | (code_point & 0x3F));
  } else {
    out += byte(0xF0 | (code_point >> 18));
    out += byte(0x80 | ((code_point >> 12) & 0x3F));
    out += byte(0x80 | ((code_point >> 6) & 0x3F));
    out += byte(0x80 | (code_point & 0x3F));
  }
}

// A \u escape after its "\u": a high surrogate must be followed by the escape of a low one.
bool read_unicode_escape(const char*& at, const char* end, std::string& out) {
  const int first = read_hex4(at, end);
  // A lone low surrogate is refused; it may only follow a high one.
  if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) return false;
  char32_t code_point = static_cast<char32_t>(first);
  if (first >= 0xD800 && first <= 0xDBFF) {
    if (end - at < 2 || at[0] != '\\' || at[1] != 'u') return false;
    at += 2;
    const int second = read_hex4(at, end);
    // A -1 from read_hex4 also fails here, since it is below 0xDC00.
    if (second < 0xDC00 || second > 0xDFFF) return false;
    // For D83D then DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    code_point = 0x10000 + ((code_point - 0xD800) << 10) + static_cast<char32_t>(second - 0xDC00);
  }
  append_utf8(code_point, out);
  return true;
}

// An escape after its backslash.
bool read_escape(const char*& at, const char* end, std::string& out) {
  if (at == end) return false;
  const char kind = *at++;
  switch (kind) {
  case '"':
  case '\\':
  case '/':
    out += kind;
    return true;
  case 'b':
    out += '\b';
    return true;
  case 'f':
    out += '\f';
    return true;
  case 'n':
    out += '\n';
    return true;
  case 'r':
    out += '\r';
    return true;
  case 't':
    out += '\t';
    return true;
  case 'u':
    return read_unicode_escape(at, end, out);
  default:
    return false;
  }
}

}  // namespace

std::optional<std::string_view> read_string(const char*& at, const char* end,
                                            std::string& unescaped) {
  // Bytes are copied a run at a time, from the last escape up to the next one or the end, and
  // only once there is an escape at all.
  const char* run = at;
  const char* next = at;
  bool escaped = false;
  while (true) {
    // Word scanning needs eight bytes left; a shorter tail goes through the byte-by-byte checks
    // below.
    while (end - next >= 8) {
      const int plain = plain_prefix<Multibyte::ends_run>(next);
      next += plain;
      if (plain < 8) break;
    }
    // Input that ends before a closing quote is not a whole literal.
    if (next == end) return std::nullopt;
    const auto byte = static_cast<unsigned char>(*next);
    if (byte == '"') {
      const std::string_view last_run(run, next - run);
      at = next + 1;
      // Without an escape the view points into the input itself, and `unescaped` is left
      // untouched.
      if (!escaped) return last_run;
      unescaped.append(last_run);
      return unescaped;
    }
    if (byte == '\\') {
      // Cleared only at the first escape, so an earlier literal's text is dropped while later
      // escapes in this one append.
      if (!escaped) unescaped.clear();
      escaped = true;
      unescaped.append(run, next);
      ++next;
      if (!read_escape(next, end, unescaped)) return std::nullopt;
      // The run restarts after the escape, so the next copy begins at the first byte not yet
      // appended.
      run = next;
    } else if (byte < 0x20) {
      return std::nullopt;
    } else if (byte < 0x80) {
      ++next;
    } else {
      const auto sequence = utf8::decode(std::string_view(next, end - next));
      // A length of zero marks a sequence that is not well-formed UTF-8.
      if (sequence.length == 0) return std::nullopt;
      next += sequence.length;
    }
  }
}

}  // namespace quillbox::json
