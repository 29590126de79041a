#pragma once
// Splits a byte stream into lines at each line feed, dropping one carriage return before it.

#include <optional>
#include <string>
#include <string_view>

namespace quillbox::mcp {

class LineFramer {
 public:
  void feed(std::string_view bytes);

  // The next complete line, if one has arrived.
  std::optional<std::string> next_line();

  // At the end of input: the unterminated rest, unless it is empty or a lone carriage return.
  std::optional<std::string> finish();

 private:
  std::string buffer_;
  std::size_t start_ = 0;    // where the next line begins
  std::size_t scanned_ = 0;  // bytes before this hold no line feed, so a long line is searched once
};

}  // namespace quillbox::mcp
