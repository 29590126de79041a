#pragma once
// A cell of a rendered Markdown table: the row's member as text, or "?" when the member is
// missing or not a string.

#include "json/typed_read.h"

#include <string_view>

namespace quillbox::render {

inline std::string_view cell_text(const json::Value& row, std::string_view key) {
  return json::as_text(json::member(row, key)).value_or("?");
}

}  // namespace quillbox::render
