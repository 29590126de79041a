#include "mcp/stdio/line_framer.h"

namespace quillbox::mcp {

void LineFramer::feed(std::string_view bytes) {
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    buffer_.erase(0, start_);
    scanned_ -= start_;
    start_ = 0;
  }
  buffer_.append(bytes);
}

std::optional<std::string> LineFramer::next_line() {
  const auto end = buffer_.find('\n', scanned_);
  if (end == std::string::npos) {
    scanned_ = buffer_.size();
    return std::nullopt;
  }
  auto stop = end;
  if (stop > start_ && buffer_[stop - 1] == '\r') --stop;
  std::string line = buffer_.substr(start_, stop - start_);
  start_ = end + 1;
  scanned_ = start_;
  return line;
}

std::optional<std::string> LineFramer::finish() {
  std::string rest = buffer_.substr(start_);
  buffer_.clear();
  start_ = 0;
  scanned_ = 0;
  if (rest.empty() || rest == "\r") return std::nullopt;
  return rest;
}

}  // namespace quillbox::mcp
