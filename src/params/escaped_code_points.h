#pragma once

namespace quillbox::params {

// True for a character that a quoted string writes as \u{...}: one that does not print
// (control, format, line and paragraph separator) or that combines with the one before.
bool is_escaped_code_point(char32_t code_point);

}  // namespace quillbox::params
