#pragma once
// Blocking reads and writes of the process's standard input and output; the one place that
// knows the operating system's handles.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::mcp {

// Reads up to `size` bytes; 0 at the end of input. A read error counts as the end.
std::size_t read_stdin(char* data, std::size_t size);

// Writes all of `bytes`; the error's text when that fails.
std::optional<std::string> write_stdout(std::string_view bytes);

}  // namespace quillbox::mcp
