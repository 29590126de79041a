/*
 * Holds fed bytes in one string and hands out lines from start_, searching for a line feed only
 * from scanned_, so no byte is searched twice. feed compacts before it appends. next_line switches
 * to dropping once an unfinished line outgrows the limit. finish drains the rest at end of input
 * and resets every field.
 */
#include "mcp/stdio/line_framer.h"

namespace quillbox::mcp {
namespace {

// A buffer that grew past this for one long line is given back once the line is taken.
constexpr std::size_t kept_capacity = std::size_t{1} << 20;

}  // namespace

void LineFramer::compact() {
  if (start_ == 0) return;
  // Erases only when taken lines are at least half the buffer, so each move costs no more than
  // what was taken: with 1000 bytes, start_ at 600 erases and at 400 waits.
  const bool mostly_taken = start_ * 2 >= buffer_.size();
  const bool oversized = buffer_.capacity() > kept_capacity && held() < kept_capacity / 2;
  if (!mostly_taken && !oversized) return;
  buffer_.erase(0, start_);
  scanned_ -= start_;
  start_ = 0;
  if (oversized) buffer_.shrink_to_fit();
}

void LineFramer::drop_held() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  start_ = 0;
  scanned_ = 0;
  dropping_ = true;
}

void LineFramer::feed(std::string_view bytes) {
  compact();
  buffer_.append(bytes);
}

std::optional<FramedLine> LineFramer::next_line() {
  const auto end = buffer_.find('\n', scanned_);
  if (end == std::string::npos) {
    scanned_ = buffer_.size();
    // One carriage return may still be dropped before the line feed.
    if (held() > max_line_ + 1) drop_held();
    return std::nullopt;
  }
  auto stop = end;
  // The stop > start_ test keeps the previous line's last byte out of this check, so a line that
  // is only a line feed stays empty.
  if (stop > start_ && buffer_[stop - 1] == '\r') --stop;
  FramedLine line;
  // A line whose head was already dropped stays too long, even when its tail here is short.
  if (dropping_ || stop - start_ > max_line_) {
    line.too_long = true;
  } else {
    line.text = buffer_.substr(start_, stop - start_);
  }
  dropping_ = false;
  start_ = end + 1;
  scanned_ = start_;
  return line;
}

std::optional<FramedLine> LineFramer::finish() {
  FramedLine last;
  last.too_long = dropping_ || held() > max_line_;
  if (!last.too_long) last.text = buffer_.substr(start_);
  buffer_.clear();
  buffer_.shrink_to_fit();
  start_ = 0;
  scanned_ = 0;
  dropping_ = false;
  if (!last.too_long && (last.text.empty() || last.text == "\r")) return std::nullopt;
  return last;
}

}  // namespace quillbox::mcp
