/*
 * Picks the C heap or the page reserve for a block from its byte count alone and sums those counts
 * process-wide; no size is stored with a block, so a wrong one on return can reach the wrong
 * allocator and skews the sum.
 */
#include "xml/HeapBlocks.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "xml/PageReserve.h"

namespace {

std::atomic<size_t> g_heldBytes{0};

void* TakeUncounted(size_t bytes) {
  if (CHeapBlocks::FromPages(bytes)) return CPageReserve::Take(bytes);
  void* const block = std::malloc(bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void GiveUncounted(void* block, size_t bytes) {
  if (CHeapBlocks::FromPages(bytes)) {
    CPageReserve::Give(block, bytes);
  } else {
    std::free(block);
  }
}

} // namespace

void* CHeapBlocks::Take(size_t bytes) {
  void* const block = TakeUncounted(bytes);
  g_heldBytes.fetch_add(bytes, std::memory_order_relaxed);
  return block;
}

void* CHeapBlocks::Resize(void* block, size_t oldBytes, size_t newBytes) {
  const bool oldPages = FromPages(oldBytes);
  const bool newPages = FromPages(newBytes);
  void* resized = block;
  if (!oldPages && !newPages) {
    resized = std::realloc(block, newBytes);
    // A failed realloc leaves the old block valid, and the throw comes before the sum changes.
    if (resized == nullptr) throw std::bad_alloc();
  } else if (!oldPages || !newPages || !CPageReserve::GrowsInPlace(block, oldBytes, newBytes)) {
    // Taken before the old block is given up, so a throw here loses nothing. Without
    // AddressSanitizer, growing 200 KiB to 300 KiB crosses the 256 KiB limit and comes this way.
    resized = TakeUncounted(newBytes);
    std::memcpy(resized, block, std::min(oldBytes, newBytes));
    GiveUncounted(block, oldBytes);
  }
  g_heldBytes.fetch_add(newBytes - oldBytes, std::memory_order_relaxed); // wraps for a shrink, as it should
  return resized;
}

void CHeapBlocks::Give(void* block, size_t bytes) {
  GiveUncounted(block, bytes);
  g_heldBytes.fetch_sub(bytes, std::memory_order_relaxed);
}

size_t CHeapBlocks::HeldBytes() { return g_heldBytes.load(std::memory_order_relaxed); }

size_t CHeapBlocks::ReservedBytes() { return CPageReserve::ReservedBytes(); }

void CHeapBlocks::ReleaseReserve() { CPageReserve::Release(); }
