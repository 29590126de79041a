#pragma once
// Hands memory that the allocator keeps free back to the operating system. Sessions freed by
// the thousand leave their memory with the allocator, which would hold on to it; where the
// C library offers no such call this does nothing.

namespace quillbox::mcp {

void release_free_memory();

}  // namespace quillbox::mcp
