#pragma once
// A stop that nothing can recover from: the text goes straight to standard error (not
// through the logging sink) and the process ends with status 101.

#include <string_view>

namespace quillbox::program {

inline constexpr int fatal_exit_status = 101;

// Writes the fatal message alone, for a failure that ends only one connection.
void write_fatal_message(std::string_view text);

[[noreturn]] void fatal_stop(std::string_view text);

}  // namespace quillbox::program
