#pragma once
// A text written as a JSON string literal straight into a buffer the caller sized for it: the
// same bytes as write_json of the text as a string value, without a JSON value around it or a
// copy of the text. Valid UTF-8 is escaped here (quotes, backslashes and bytes below 0x20 only,
// as the one writer does); text that is not valid UTF-8 is left to the one writer, which
// replaces what is invalid.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillbox::json {

class StringLiteral {
 public:
  // `text` must outlive the literal.
  explicit StringLiteral(std::string_view text);

  // The literal's length in bytes, quotes included.
  std::size_t size() const { return size_; }

  void append_to(std::string& out) const;

 private:
  std::string_view text_;
  std::size_t size_ = 0;
  // Set only for text that is not valid UTF-8: the one writer's literal.
  std::string written_;
};

}  // namespace quillbox::json
