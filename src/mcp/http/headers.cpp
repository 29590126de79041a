#include "mcp/http/headers.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace quillbox::mcp {
namespace {

namespace http = boost::beast::http;

// Every request's Accept, Content-Type and session id are checked, so the check takes a word of
// bytes at a time; a text with a tab, or with a byte outside the plain range, is then checked
// byte by byte for the answer.
using Word = std::uint64_t;
constexpr std::size_t word_size = sizeof(Word);
constexpr Word each_byte(std::uint8_t byte) { return Word{0x0101010101010101} * byte; }
constexpr Word high_bits = each_byte(0x80);

Word load_word(const char* bytes) {
  Word word = 0;
  std::memcpy(&word, bytes, word_size);
  return word;
}

bool is_visible_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte == '\t' || (byte >= 0x20 && byte < 0x7F);
}

// The bytes of a word outside 0x20..0x7E, by their high bits. With no high bit set no byte
// carries into the next: adding 0x60 sets a byte's high bit exactly when it is 0x20 or more,
// adding 1 exactly when it is 0x7F.
Word outside_plain(Word word) {
  return (word | ~(word + each_byte(0x60)) | (word + each_byte(0x01))) & high_bits;
}

bool is_visible_bytes(std::string_view value) {
  for (const char c : value) {
    if (!is_visible_byte(c)) return false;
  }
  return true;
}

// The session id header's name, compared a word at a time: letters in either case, every other
// byte exactly, as a case-insensitive comparison of ASCII does.
struct FoldedName {
  static constexpr std::size_t words = (session_id_header.size() + word_size - 1) / word_size;
  std::array<Word, words> lower{};
  std::array<Word, words> case_bits{};
};

constexpr FoldedName fold(std::string_view name) {
  FoldedName folded;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<Word>(static_cast<unsigned char>(name[i]));
    const bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
    const auto shift = 8 * (i % word_size);
    folded.lower[i / word_size] |= (letter ? byte | 0x20 : byte) << shift;
    folded.case_bits[i / word_size] |= (letter ? Word{0x20} : Word{0}) << shift;
  }
  return folded;
}

constexpr FoldedName session_id_name = fold(session_id_header);

// Words are read as the machine stores them; the folded name is built in that order.
static_assert(std::endian::native == std::endian::little);

bool is_session_id_name(std::string_view name) {
  if (name.size() != session_id_header.size()) return false;
  std::array<char, FoldedName::words * word_size> padded{};
  std::memcpy(padded.data(), name.data(), name.size());
  Word differ = 0;
  for (std::size_t i = 0; i < FoldedName::words; ++i) {
    differ |= (load_word(padded.data() + i * word_size) | session_id_name.case_bits[i]) ^
              session_id_name.lower[i];
  }
  return differ == 0;
}

// Keeps the first value of a name; a later header of the same name is not looked at.
void keep_first_visible(std::optional<std::string_view>& kept, std::string_view value, bool& seen) {
  if (seen) return;
  seen = true;
  if (is_visible_text(value)) kept = value;
}

}  // namespace

bool is_visible_text(std::string_view value) {
  const std::size_t size = value.size();
  if (size < word_size) return is_visible_bytes(value);
  Word outside = 0;
  for (std::size_t at = 0; at + word_size <= size; at += word_size) {
    outside |= outside_plain(load_word(value.data() + at));
  }
  // The last word overlaps the one before it where the size is not a multiple of a word.
  outside |= outside_plain(load_word(value.data() + size - word_size));
  // A tab, or a byte that is not visible: the bytes say which.
  return outside == 0 || is_visible_bytes(value);
}

ServiceHeaders read_service_headers(const http_server::RequestFields& fields) {
  ServiceHeaders headers;
  bool accept_seen = false;
  bool type_seen = false;
  bool session_seen = false;
  for (const auto& field : fields) {
    const std::string_view value(field.value().data(), field.value().size());
    switch (field.name()) {
    case http::field::accept:
      keep_first_visible(headers.accept, value, accept_seen);
      break;
    case http::field::content_type:
      keep_first_visible(headers.content_type, value, type_seen);
      break;
    case http::field::origin:
      if (headers.origins++ == 0) headers.origin = value;
      break;
    case http::field::host:
      if (headers.hosts++ == 0) headers.host = value;
      break;
    case http::field::unknown:
      if (is_session_id_name({field.name_string().data(), field.name_string().size()})) {
        keep_first_visible(headers.session_id, value, session_seen);
      }
      break;
    default:
      break;
    }
  }
  return headers;
}

}  // namespace quillbox::mcp
