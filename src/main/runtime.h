#pragma once
// The asynchronous runtime: an io_context per worker thread (see Workers), the program's start
// on the first of them.

#include "errors/error.h"

#include <optional>

namespace quillbox::program {

// Runs async_main on the runtime and gives the process's exit status.
int run_program();

}  // namespace quillbox::program
