#pragma once
// The program a load driver starts, and the main of a driver that runs against it. The program
// is the one this build made, or the one QUILLBOX_BENCH_PROGRAM names (a build of another commit,
// to measure both side by side).

#include "support/binary_path.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace quillbox::bench {

inline const char* program_under_test() {
  const char* chosen = std::getenv("QUILLBOX_BENCH_PROGRAM");
  return chosen ? chosen : QUILLBOX_BINARY;
}

// Runs the driver on the program; a failure is reported under the driver's name and exits 1.
inline int run_driver(const char* name, void (*run)(const char* program)) {
  std::signal(SIGPIPE, SIG_IGN);
  try {
    run(program_under_test());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: %s\n", name, failure.what());
    return 1;
  }
  return 0;
}

}  // namespace quillbox::bench
