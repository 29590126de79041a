#pragma once
// Typed reads from untyped JSON values. Every read has a default: a missing key, a key
// read on a value that is not an object, or a value of another kind gives the default.

#include "json/parse.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::json {

// The member `key` of `v`, or a null value when `v` is not an object or lacks the key.
const Value& member(const Value& v, std::string_view key);

// Text only from a JSON string.
std::optional<std::string_view> as_text(const Value& v);
std::string text_or(const Value& v, std::string_view fallback);

// The unsigned class only: an integer literal from 0 to 2^64 - 1.
std::optional<std::uint64_t> as_u64(const Value& v);

// The signed class, plus the unsigned class up to the signed maximum.
std::optional<std::int64_t> as_i64(const Value& v);

// The elements of an array, or nullptr when `v` is no array.
const Value::array_t* as_array(const Value& v);

}  // namespace quillbox::json
