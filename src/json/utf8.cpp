/*
 * Decodes UTF-8 one sequence at a time and builds validation and lossy conversion as loops over
 * that decoder. The decoder checks the lead byte's range, then each continuation byte against
 * bounds that only the first continuation byte may narrow. Both loops advance by the decoded
 * length. The lossy loop also skips the ill-formed length, so each input byte is either copied or
 * covered by one replacement.
 */
#include "json/utf8.h"

namespace quillbox::utf8 {

Sequence decode(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1, 0};
  std::size_t continuation_bytes = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t code_point = 0;
  // 0xC0 and 0xC1 are left out because every two-byte form they start is overlong.
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation_bytes = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation_bytes = 2;
    code_point = lead & 0x0F;
    // The narrowed bounds hold only for the first continuation byte; the loop resets them to
    // 0x80..0xBF after it. For example, E0 80 fails at i=1 with invalid_length 1.
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation_bytes = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {0, 0, 1};
  }
  for (std::size_t i = 1; i <= continuation_bytes; ++i) {
    // The text ends mid-sequence, so the maximal subpart is the i bytes seen so far: E2 82 at the
    // end gives invalid_length 2.
    if (i >= text.size()) return {0, 0, i};
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < low || byte > high) return {0, 0, i};
    code_point = (code_point << 6) | (byte & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {code_point, continuation_bytes + 1, 0};
}

bool is_valid(std::string_view text) {
  for (std::size_t position = 0; position < text.size();) {
    const auto sequence = decode(text.substr(position));
    if (sequence.length == 0) return false;
    position += sequence.length;
  }
  return true;
}

std::string lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t valid_from = 0;
  std::size_t position = 0;
  while (position < bytes.size()) {
    const auto sequence = decode(bytes.substr(position));
    if (sequence.length > 0) {
      position += sequence.length;
      continue;
    }
    // Flush the run of valid bytes before the bad subpart, then put one replacement for the whole
    // subpart.
    text.append(bytes.substr(valid_from, position - valid_from));
    text.append(replacement_bytes);
    position += sequence.invalid_length;
    valid_from = position;
  }
  // Copies the trailing valid run, which is the whole input when nothing was invalid.
  text.append(bytes.substr(valid_from));
  return text;
}

}  // namespace quillbox::utf8
