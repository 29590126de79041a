/*
 * Hands the allocator's free memory back to the system with glibc's malloc_trim, and does nothing
 * elsewhere.
 */
#include "mcp/http/free_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillbox::mcp {

void release_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace quillbox::mcp
