/*
 * Entry point: fills in any missing standard handles, then runs the program and returns its exit
 * status.
 */
#include "main/runtime.h"
#include "mcp/stdio/std_handles.h"

int main() {
  quillbox::mcp::open_missing_std_handles();
  return quillbox::program::run_program();
}
