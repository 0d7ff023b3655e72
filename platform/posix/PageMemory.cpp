/*
 * Maps zero-filled private pages straight from the kernel; GivePages needs the same size again
 * because munmap takes it.
 */
#include "platform/PageMemory.h"

#include <sys/mman.h>

#include <new>

namespace platform {

void* TakePages(size_t bytes) {
  void* const block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return block;
}

void GivePages(void* block, size_t bytes) {
  if (block != nullptr) munmap(block, bytes);
}

} // namespace platform
