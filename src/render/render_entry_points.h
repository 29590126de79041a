#pragma once
// Markdown for the entities of one node kind: a table of names and identifiers and a hint
// that leads the model on to the graph tool.

#include "json/parse.h"

#include <span>
#include <string>
#include <string_view>

namespace quillbox::render {

// `kind` and `query` as the caller received them; `query` is empty when there is no filter
// and is shown only when nothing was found.
std::string render_entry_points(std::string_view kind, std::span<const json::Value> entities,
                                std::string_view query);

}  // namespace quillbox::render
