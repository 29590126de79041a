#pragma once
// What json::parse is checked against: the same reading rules carried out by nlohmann's own
// SAX parser with a handler that builds the value, and an exact comparison of two values
// (kind by kind, floating-point numbers bit for bit, so that -0.0 and 0.0 differ and an
// unsigned 5 is not a signed 5).
//
//   const auto expected = reference_parse(text);   // std::optional<json::Value>
//   EXPECT_TRUE(identical(*expected, *json::parse(text)));

#include "json/parse.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbox::test {

// The depth limit, the last-key-wins rule and the -0 rule kept by building the value from
// nlohmann's SAX events.
class ReferenceJsonBuilder : public nlohmann::json_sax<json::Value> {
 public:
  using Value = json::Value;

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
    if (static_cast<int>(stack_.size()) >= json::max_nesting_depth) return false;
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

inline std::optional<json::Value> reference_parse(std::string_view text) {
  // nlohmann skips a leading byte order mark and takes a NUL byte for the end of the input,
  // which would let either stand around a value; a NUL can stand nowhere in JSON text.
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  ReferenceJsonBuilder builder;
  const bool ok =
      json::Value::sax_parse(text.begin(), text.end(), &builder, json::Value::input_format_t::json,
                             /*strict=*/true, /*ignore_comments=*/false);
  if (!ok) return std::nullopt;
  return builder.take();
}

inline bool identical(const json::Value& a, const json::Value& b) {
  using Kind = json::Value::value_t;
  if (a.type() != b.type()) return false;
  switch (a.type()) {
  case Kind::number_float:
    return std::bit_cast<std::uint64_t>(a.get<double>()) ==
           std::bit_cast<std::uint64_t>(b.get<double>());
  case Kind::array: {
    const auto& x = a.get_ref<const json::Value::array_t&>();
    const auto& y = b.get_ref<const json::Value::array_t&>();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!identical(x[i], y[i])) return false;
    }
    return true;
  }
  case Kind::object: {
    const auto& x = a.get_ref<const json::Value::object_t&>();
    const auto& y = b.get_ref<const json::Value::object_t&>();
    if (x.size() != y.size()) return false;
    for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
      if (i->first != j->first || !identical(i->second, j->second)) return false;
    }
    return true;
  }
  default:
    return a == b;
  }
}

// Both readers refuse the text, or both give identical values.
inline bool readers_agree(std::string_view text) {
  const auto expected = reference_parse(text);
  const auto actual = json::parse(text);
  if (expected.has_value() != actual.has_value()) return false;
  return !expected || identical(*expected, *actual);
}

}  // namespace quillbox::test
