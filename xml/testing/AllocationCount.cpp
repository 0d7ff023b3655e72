/*
 * Puts operator new and delete on malloc and free, counting each new per thread.
 */
#include "xml/testing/AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {
thread_local long g_allocations = 0;
}

long AllocationCount() { return g_allocations; }

void* operator new(std::size_t size) {
  ++g_allocations;
  // malloc(0) may return null, which would throw here, so a zero size asks for one byte.
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
