/*
 * Writes a "fatal:" line through stdio and flushes it; fatal_stop then ends the process with
 * _Exit.
 */
#include "main/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quillbox::program {

void write_fatal_message(std::string_view text) {
  const std::string line = "fatal: " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void fatal_stop(std::string_view text) {
  write_fatal_message(text);
  // _Exit runs no atexit handlers or static destructors, so the flush above is what gets the text
  // out.
  std::_Exit(fatal_exit_status);
}

}  // namespace quillbox::program
