#include "json/json_write.h"

#include "json/string_literal.h"
#include "json/utf8.h"

#include <charconv>
#include <iterator>
#include <limits>

namespace quillbox::json {
namespace {

template <class Integer> std::string integer_text(Integer number) {
  // Room for every digit of the widest integer and its sign.
  char digits[std::numeric_limits<Integer>::digits10 + 2];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
  return std::string(digits, end);
}

std::string literal_text(const std::string& text) {
  const StringLiteral literal(text);
  std::string written;
  written.reserve(literal.size());
  literal.append_to(written);
  return written;
}

}  // namespace

// The scalars that request ids and short fields are, written without nlohmann's serializer,
// which allocates its output adapter and reads the locale on every dump. The bytes are the
// serializer's: integers in plain decimal, and valid UTF-8 text escaped as it escapes it.
std::string write_json(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
  case Type::null:
    return "null";
  case Type::boolean:
    return *value.get_ptr<const nlohmann::json::boolean_t*>() ? "true" : "false";
  case Type::number_integer:
    return integer_text(*value.get_ptr<const nlohmann::json::number_integer_t*>());
  case Type::number_unsigned:
    return integer_text(*value.get_ptr<const nlohmann::json::number_unsigned_t*>());
  case Type::string:
    if (const auto& text = value.get_ref<const std::string&>(); utf8::is_valid(text)) {
      return literal_text(text);
    }
    break;
  default:
    break;
  }
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string write_json(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace quillbox::json
