#include "platform/PageMemory.h"

#include <new>

#include "platform/win32/WindowsApi.h"

namespace platform {

void* TakePages(size_t bytes) {
  if (bytes == 0) throw std::bad_alloc();
  void* const block = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void GivePages(void* block, size_t /*bytes*/) {
  // MEM_RELEASE frees the whole reservation and wants a size of 0.
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

} // namespace platform
