#pragma once
// Markdown for a list of skills: a table of name, scope and last update, and a footer that
// counts project-scoped and tenant-global skills.

#include "json/parse.h"

#include <span>
#include <string>

namespace quillbox::render {

// `skills` are the elements of the answer's "skills" array in answer order, possibly none.
std::string render_skill_list(std::span<const json::Value> skills);

}  // namespace quillbox::render
