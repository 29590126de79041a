#pragma once
// A counting operator new for the allocation drivers. An allocation is counted on a thread that
// has `counting_allocations` set, while `allocation_counting_open` holds (a gate that another
// thread may close), into that thread's `counted_allocations`.
//
// The header replaces the global operator new and delete, so exactly one source file of a
// program includes it.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace quillbox::bench {

inline std::atomic<bool> allocation_counting_open = true;
inline thread_local bool counting_allocations = false;
inline thread_local std::size_t counted_allocations = 0;

inline void* counted_allocation(std::size_t size) {
  if (counting_allocations && allocation_counting_open.load(std::memory_order_relaxed)) {
    ++counted_allocations;
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace quillbox::bench

void* operator new(std::size_t size) { return quillbox::bench::counted_allocation(size); }
void* operator new[](std::size_t size) { return quillbox::bench::counted_allocation(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
