#pragma once
// The one JSON writer: compact, with nothing between tokens, non-ASCII text as it is, and any
// invalid UTF-8 in a string written as U+FFFD instead of failing. A plain value's objects come
// out with their keys in ascending byte order; an ordered value's in the order they were added.

#include <nlohmann/json.hpp>

#include <string>

namespace quillbox::json {

std::string write_json(const nlohmann::json& value);
std::string write_json(const nlohmann::ordered_json& value);

}  // namespace quillbox::json
