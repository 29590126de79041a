// Any byte stream, cut into any chunks, frames into the same lines as when fed whole, with a
// small line limit so that dropped lines are cut at every place too.
#include "mcp/stdio/line_framer.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t max_line = 8;

std::vector<std::string> frame(std::string_view bytes, std::size_t chunk) {
  quillbox::mcp::LineFramer framer(max_line);
  std::vector<std::string> lines;
  const auto keep = [&](quillbox::mcp::FramedLine line) {
    lines.push_back(line.too_long ? std::string("\n") : std::move(line.text));
  };
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    framer.feed(bytes.substr(at, chunk));
    while (auto line = framer.next_line())
      keep(std::move(*line));
    if (framer.held() > max_line + 1) std::abort();
  }
  if (auto last = framer.finish()) keep(std::move(*last));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (frame(bytes, chunk) != frame(bytes, bytes.size() + 1)) std::abort();
  return 0;
}
