#include "json/parse.h"

#include "json/read_number.h"
#include "json/read_string.h"

#include <cstring>
#include <string>
#include <tuple>
#include <utility>

namespace quillbox::json {
namespace {

// A recursive-descent reader over the text that builds the value in place: each member and
// element is read straight into its slot, and a repeated key reads over its earlier value.
class Reader {
 public:
  explicit Reader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  std::optional<Value> whole_text() {
    Value value;
    skip_blank();
    if (!read_value(value, 0)) return std::nullopt;
    skip_blank();
    if (at_ != end_) return std::nullopt;
    return value;
  }

 private:
  // Arrays keep their first elements in one allocation instead of growing from one.
  static constexpr std::size_t first_array_capacity = 4;

  void skip_blank() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
      ++at_;
  }

  bool consume(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  bool read_word(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() ||
        std::memcmp(at_, word.data(), word.size()) != 0) {
      return false;
    }
    at_ += word.size();
    return true;
  }

  // `depth` counts the arrays and objects open around the value.
  bool read_value(Value& out, int depth) {
    if (at_ == end_) return false;
    switch (*at_) {
    case '{':
      return depth < max_nesting_depth && read_object(out, depth + 1);
    case '[':
      return depth < max_nesting_depth && read_array(out, depth + 1);
    case '"': {
      ++at_;
      const auto text = read_string(at_, end_, unescaped_);
      if (!text) return false;
      out = *text;
      return true;
    }
    case 't':
      out = true;
      return read_word("true");
    case 'f':
      out = false;
      return read_word("false");
    case 'n':
      out = nullptr;
      return read_word("null");
    default:
      return read_number(at_, end_, out);
    }
  }

  bool read_object(Value& out, int depth) {
    ++at_;
    out = Value::value_t::object;
    auto& members = out.get_ref<Value::object_t&>();
    skip_blank();
    if (consume('}')) return true;
    do {
      skip_blank();
      if (!consume('"')) return false;
      const auto key = read_string(at_, end_, unescaped_);
      if (!key) return false;
      skip_blank();
      if (!consume(':')) return false;
      skip_blank();
      // Keys often come in ascending order, which the hint at the end inserts at once.
      auto member = members.emplace_hint(members.end(), std::piecewise_construct,
                                         std::forward_as_tuple(*key), std::forward_as_tuple());
      if (!read_value(member->second, depth)) return false;
      skip_blank();
    } while (consume(','));
    return consume('}');
  }

  bool read_array(Value& out, int depth) {
    ++at_;
    out = Value::value_t::array;
    auto& elements = out.get_ref<Value::array_t&>();
    skip_blank();
    if (consume(']')) return true;
    elements.reserve(first_array_capacity);
    do {
      skip_blank();
      if (!read_value(elements.emplace_back(), depth)) return false;
      skip_blank();
    } while (consume(','));
    return consume(']');
  }

  const char* at_;
  const char* end_;
  // The text of the last string literal that held an escape.
  std::string unescaped_;
};

}  // namespace

std::optional<Value> parse(std::string_view text) { return Reader(text).whole_text(); }

}  // namespace quillbox::json
