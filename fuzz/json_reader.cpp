// Any bytes: the reader refuses them exactly when nlohmann's SAX parser under the same rules
// does, and otherwise gives the identical value, which writes and reads back the same.
#include "json/parse.h"
#include "../tests/support/reference_json_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!quillbox::test::readers_agree(text)) std::abort();
  const auto value = quillbox::json::parse(text);
  if (!value) return 0;
  const auto written = value->dump();
  const auto again = quillbox::json::parse(written);
  if (!again || again->dump() != written) std::abort();
  return 0;
}
