// Any bytes: the reader either refuses them or gives a value that writes and reads back the
// same.
#include "json/parse.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = quillbox::json::parse(text);
  if (!value) return 0;
  const auto written = value->dump();
  const auto again = quillbox::json::parse(written);
  if (!again || again->dump() != written) std::abort();
  return 0;
}
