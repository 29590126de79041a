#pragma once
// Splits a byte stream into lines at each line feed, dropping one carriage return before it.
// A line longer than the limit is read through to its line feed without being kept and comes
// out as a line marked too long; the buffer gives back what a long line made it hold.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::mcp {

// The longest line kept: the same bound as a request body over HTTP.
inline constexpr std::size_t max_line_bytes = std::size_t{64} << 20;

struct FramedLine {
  std::string text;       // empty when too long
  bool too_long = false;  // the line exceeded the limit and was dropped
};

class LineFramer {
 public:
  explicit LineFramer(std::size_t max_line = max_line_bytes) : max_line_(max_line) {}

  void feed(std::string_view bytes);

  // The next complete line, if one has arrived.
  std::optional<FramedLine> next_line();

  // At the end of input: the unterminated rest, unless it is empty or a lone carriage return.
  std::optional<FramedLine> finish();

  // Bytes held for lines not yet taken.
  std::size_t held() const { return buffer_.size() - start_; }

 private:
  void compact();
  void drop_held();

  std::size_t max_line_;
  std::string buffer_;
  std::size_t start_ = 0;    // where the next line begins
  std::size_t scanned_ = 0;  // bytes before this hold no line feed, so a long line is searched once
  bool dropping_ = false;    // the line being read is too long; its bytes are not kept
};

}  // namespace quillbox::mcp
