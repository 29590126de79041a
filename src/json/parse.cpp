#include "json/parse.h"

#include <string>
#include <vector>

namespace quillbox::json {
namespace {

// Builds the value itself so that the depth limit, the last-key-wins rule and the -0
// rule hold exactly, whatever nlohmann's own DOM parser would do.
class StrictBuilder : public nlohmann::json_sax<Value> {
 public:
  bool null() override { return put(Value(nullptr)); }
  bool boolean(bool v) override { return put(Value(v)); }
  // The only literal reported as integer 0 through the signed path is "-0".
  bool number_integer(number_integer_t v) override {
    return v == 0 ? put(Value(-0.0)) : put(Value(v));
  }
  bool number_unsigned(number_unsigned_t v) override { return put(Value(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Value(v)); }
  bool string(string_t& v) override { return put(Value(std::move(v))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(Value::object()); }
  bool key(string_t& k) override {
    pending_key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Value::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  Value take() { return std::move(root_); }

 private:
  bool put(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Value& top = *stack_.back();
    if (top.is_array()) {
      top.get_ref<Value::array_t&>().push_back(std::move(v));
    } else {
      top.get_ref<Value::object_t&>().insert_or_assign(pending_key_, std::move(v));
    }
    return true;
  }

  bool open(Value container) {
    if (static_cast<int>(stack_.size()) >= max_nesting_depth) return false;
    if (stack_.empty()) {
      root_ = std::move(container);
      stack_.push_back(&root_);
      return true;
    }
    Value& top = *stack_.back();
    Value* slot = nullptr;
    if (top.is_array()) {
      auto& arr = top.get_ref<Value::array_t&>();
      arr.push_back(std::move(container));
      slot = &arr.back();
    } else {
      auto& obj = top.get_ref<Value::object_t&>();
      slot = &obj.insert_or_assign(pending_key_, std::move(container)).first->second;
    }
    stack_.push_back(slot);
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  Value root_;
  std::vector<Value*> stack_;
  std::string pending_key_;
};

}  // namespace

std::optional<Value> parse(std::string_view text) {
  // nlohmann skips a leading byte order mark and takes a NUL byte for the end of the input,
  // which would let either stand around a value; a NUL can stand nowhere in JSON text.
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  StrictBuilder builder;
  const bool ok = Value::sax_parse(text.begin(), text.end(), &builder, Value::input_format_t::json,
                                   /*strict=*/true,
                                   /*ignore_comments=*/false);
  if (!ok) return std::nullopt;
  return builder.take();
}

}  // namespace quillbox::json
