#pragma once
// The one place that touches the operating system's standard error handle.

#include <string_view>

namespace quillbox::log {

// Writes `bytes` to standard error whole, retrying partial writes, while holding a process-wide
// lock so that concurrent callers' texts never interleave. A failed write is dropped: there is
// nowhere left to report it.
void write_to_stderr(std::string_view bytes);

}  // namespace quillbox::log
