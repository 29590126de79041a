/*
 * Writes an answer's head and a chunk's size line straight into the caller's text. The status line
 * comes from a fixed thirteen-byte template whose digits are overwritten, followed by the reason,
 * each field as "name: value", and the blank line.
 */
#include "http_server/answer_framing.h"

#include <array>

namespace quillbox::http_server {

void append_head(std::string& bytes, const boost::beast::http::response_header<>& head) {
  const unsigned version = head.version();
  const unsigned code = head.result_int();
  // The version is major*10+minor, so 11 gives "1.1" and 10 gives "1.0". The code's digits are
  // computed, so 404 fills "404". Only a one-digit major and minor and a three-digit code fit the
  // template.
  std::array<char, 13> start{'H', 'T', 'T', 'P', '/', '1', '.', '1', ' ', '2', '0', '0', ' '};
  start[5] = static_cast<char>('0' + version / 10);
  start[7] = static_cast<char>('0' + version % 10);
  start[9] = static_cast<char>('0' + code / 100);
  start[10] = static_cast<char>('0' + code / 10 % 10);
  start[11] = static_cast<char>('0' + code % 10);
  bytes.append(start.data(), start.size());
  const auto reason = head.reason();
  bytes.append(reason.data(), reason.size());
  bytes.append("\r\n");
  for (const auto& field : head) {
    const auto name = field.name_string();
    const auto value = field.value();
    bytes.append(name.data(), name.size());
    bytes.append(": ");
    bytes.append(value.data(), value.size());
    bytes.append("\r\n");
  }
  bytes.append("\r\n");
}

void append_chunk_size(std::string& bytes, std::size_t size) {
  // Hex digits are written backwards from the end. Two per byte of size_t cover the largest size,
  // plus two for CRLF. Size 300 (0x12c) gives "12c\r\n", and size 0 still writes "0\r\n" because
  // of the do-while.
  std::array<char, 2 * sizeof(std::size_t) + 2> line;
  auto first = line.end() - 2;
  line.end()[-2] = '\r';
  line.end()[-1] = '\n';
  do {
    *--first = "0123456789abcdef"[size & 0xf];
    size >>= 4;
  } while (size != 0);
  bytes.append(first, line.end());
}

}  // namespace quillbox::http_server
