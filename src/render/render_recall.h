#pragma once
// Markdown for the answers to recall and preflight requests. Pure functions that never
// fail: an error status, a body that is not JSON and a body without the expected keys
// all end in a text.

#include "json/parse.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::render {

// The brief, with a footer counting the hits when the gateway reports them.
std::string render_recall(std::uint16_t status, std::string_view body);

// The brief, a footer with the section and entity counts, and the matched entities.
std::string render_preflight(std::uint16_t status, std::string_view body);

// "name (kind)" for each matched entity, "?" for a part that is not a text.
std::vector<std::string> entity_labels(std::span<const json::Value> entities);

}  // namespace quillbox::render
