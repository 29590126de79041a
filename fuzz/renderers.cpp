// Any gateway answer renders to text under every renderer: the first two bytes are the
// status, the rest is the body.
#include "json/typed_read.h"
#include "render/render_entry_points.h"
#include "render/render_graph.h"
#include "render/render_recall.h"
#include "render/render_skill_list.h"
#include "render/render_status.h"

#include <cstdint>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillbox;
  if (size < 2) return 0;
  // The status is big-endian: bytes 0x01 0xF4 give 500, so every value from 0 to 65535 can reach
  // the renderers.
  const auto status = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
  const std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);
  (void)render::render_recall(status, body);
  (void)render::render_preflight(status, body);
  (void)render::render_status(status, body);
  (void)render::render_graph(body);
  // The list renderers take a span of values, so they run only when the body parses as JSON.
  if (const auto value = json::parse(body)) {
    const auto* array = json::as_array(*value);
    const auto* listed = json::as_array(json::member(*value, "entities"));
    // The body itself and its "entities" member are both tried; whichever is not an array comes
    // back null and is skipped.
    for (const auto* items : {array, listed}) {
      if (!items) continue;
      (void)render::render_skill_list(std::span<const json::Value>(*items));
      (void)render::render_entry_points("Concept", std::span<const json::Value>(*items), "q");
    }
  }
  return 0;
}
