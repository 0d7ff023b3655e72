/*
 * Wraps malloc, realloc and free and keeps a process-wide count of the bytes held, relying on
 * callers to pass each block's current size.
 */
#include "xml/HeapBlocks.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> g_heldBytes{0};

} // namespace

void* CHeapBlocks::Take(size_t bytes) {
  void* const block = std::malloc(bytes);
  if (block == nullptr) throw std::bad_alloc();
  g_heldBytes.fetch_add(bytes, std::memory_order_relaxed);
  return block;
}

void* CHeapBlocks::Resize(void* block, size_t oldBytes, size_t newBytes) {
  void* const resized = std::realloc(block, newBytes);
  // A failed realloc leaves the old block allocated, so the throw comes before the count changes.
  if (resized == nullptr) throw std::bad_alloc();
  g_heldBytes.fetch_add(newBytes - oldBytes, std::memory_order_relaxed); // wraps for a shrink, as it should
  return resized;
}

void CHeapBlocks::Give(void* block, size_t bytes) {
  std::free(block);
  g_heldBytes.fetch_sub(bytes, std::memory_order_relaxed);
}

size_t CHeapBlocks::HeldBytes() { return g_heldBytes.load(std::memory_order_relaxed); }
