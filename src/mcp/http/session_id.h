#pragma once
// Session ids: random version 4 UUIDs from the operating system's random source, in their
// 36-character lower-case text form.

#include <string>

namespace quillbox::mcp {

std::string new_session_id();

}  // namespace quillbox::mcp
