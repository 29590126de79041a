#pragma once
// The asynchronous runtime: one io_context run by a pool of worker threads.

#include "errors/error.h"

#include <optional>

namespace quillbox {

// Runs async_main on the runtime and gives the process's exit status.
int run_program();

}  // namespace quillbox
