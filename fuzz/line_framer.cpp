// Any byte stream, cut into any chunks, frames into the same lines as when fed whole.
#include "mcp/stdio/line_framer.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> frame(std::string_view bytes, std::size_t chunk) {
  quillbox::mcp::LineFramer framer;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    framer.feed(bytes.substr(at, chunk));
    while (auto line = framer.next_line())
      lines.push_back(std::move(*line));
  }
  if (auto last = framer.finish()) lines.push_back(std::move(*last));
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
