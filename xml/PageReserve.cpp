#include "xml/PageReserve.h"

#include <cstdint>
#include <mutex>

#include "platform/PageMemory.h"

namespace {

constexpr size_t PAGE = 4096;
// Blocks kept at most: the reserve is for blocks of 256 KiB and more, and a
// smaller block given while every slot is taken goes to the system.
constexpr size_t RESERVE_SLOTS = CPageReserve::RESERVE_CAP_BYTES / (256 * 1024);
// Blocks in use that were taken with fewer pages than they hold, so that
// their whole size is known when they come back. When every slot is taken, a
// take reuses only a block of exactly its pages.
constexpr size_t LENT_SLOTS = 64;

struct PageBlock {
  void* address;
  size_t bytes; // whole pages
};

std::mutex g_mutex;
PageBlock g_reserved[RESERVE_SLOTS];
size_t g_reservedCount = 0;
size_t g_reservedBytes = 0;
PageBlock g_lent[LENT_SLOTS];
size_t g_lentCount = 0;
bool g_closed = false;

// The reserve's index of the smallest kept block that a take of `bytes`
// (whole pages) may reuse, or RESERVE_SLOTS when none fits.
size_t FittingBlock(size_t bytes) {
  size_t best = RESERVE_SLOTS;
  for (size_t slot = 0; slot < g_reservedCount; ++slot) {
    const size_t held = g_reserved[slot].bytes;
    if (held < bytes || held - bytes > bytes) continue;
    if (held != bytes && g_lentCount == LENT_SLOTS) continue;
    if (best == RESERVE_SLOTS || held < g_reserved[best].bytes) best = slot;
  }
  return best;
}

// The reserve's index of its smallest block; the reserve holds one at least.
size_t SmallestBlock() {
  size_t smallest = 0;
  for (size_t slot = 1; slot < g_reservedCount; ++slot)
    if (g_reserved[slot].bytes < g_reserved[smallest].bytes) smallest = slot;
  return smallest;
}

// The whole size of `block`, taken as `bytes` (whole pages), forgetting that
// it was lent.
size_t WholeSize(void* block, size_t bytes) {
  for (size_t slot = 0; slot < g_lentCount; ++slot) {
    if (g_lent[slot].address != block) continue;
    const size_t held = g_lent[slot].bytes;
    g_lent[slot] = g_lent[--g_lentCount];
    return held;
  }
  return bytes;
}

// Empties the reserve when the library's static objects are destroyed: at
// unload the kept blocks would otherwise stay in the process unreachable.
struct ReserveClosing {
  ~ReserveClosing() {
    CPageReserve::Release();
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_closed = true;
  }
} g_reserveClosing;

} // namespace

void* CPageReserve::Take(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - PAGE) return platform::TakePages(bytes); // throws
  const size_t pages = (bytes + PAGE - 1) & ~(PAGE - 1);
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    const size_t slot = FittingBlock(pages);
    if (slot != RESERVE_SLOTS) {
      const PageBlock block = g_reserved[slot];
      g_reserved[slot] = g_reserved[--g_reservedCount];
      g_reservedBytes -= block.bytes;
      if (block.bytes != pages) g_lent[g_lentCount++] = block;
      return block.address;
    }
  }
  return platform::TakePages(bytes);
}

void CPageReserve::Give(void* block, size_t bytes) {
  if (block == nullptr) return;
  size_t held = (bytes + PAGE - 1) & ~(PAGE - 1);
  PageBlock evicted[RESERVE_SLOTS];
  size_t evictedCount = 0;
  bool kept = false;
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    held = WholeSize(block, held);
    if (!g_closed && held <= RESERVE_CAP_BYTES) {
      size_t smallerBytes = 0;
      for (size_t slot = 0; slot < g_reservedCount; ++slot)
        if (g_reserved[slot].bytes < held) smallerBytes += g_reserved[slot].bytes;
      const size_t room = RESERVE_CAP_BYTES - g_reservedBytes;
      if (room + smallerBytes >= held && (g_reservedCount < RESERVE_SLOTS || smallerBytes > 0)) {
        while (g_reservedCount == RESERVE_SLOTS || held > RESERVE_CAP_BYTES - g_reservedBytes) {
          const size_t slot = SmallestBlock();
          evicted[evictedCount++] = g_reserved[slot];
          g_reservedBytes -= g_reserved[slot].bytes;
          g_reserved[slot] = g_reserved[--g_reservedCount];
        }
        g_reserved[g_reservedCount++] = PageBlock{block, held};
        g_reservedBytes += held;
        kept = true;
      }
    }
  }
  for (size_t at = 0; at < evictedCount; ++at) platform::GivePages(evicted[at].address, evicted[at].bytes);
  if (!kept) platform::GivePages(block, held);
}

bool CPageReserve::GrowsInPlace(void* block, size_t oldBytes, size_t newBytes) {
  const size_t oldPages = (oldBytes + PAGE - 1) & ~(PAGE - 1);
  if (newBytes > SIZE_MAX - PAGE) return false;
  const size_t newPages = (newBytes + PAGE - 1) & ~(PAGE - 1);
  if (newPages < oldPages) return false;
  const std::lock_guard<std::mutex> lock(g_mutex);
  for (size_t slot = 0; slot < g_lentCount; ++slot)
    if (g_lent[slot].address == block) return newPages <= g_lent[slot].bytes;
  return newPages == oldPages;
}

size_t CPageReserve::ReservedBytes() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  return g_reservedBytes;
}

void CPageReserve::Release() {
  PageBlock released[RESERVE_SLOTS];
  size_t count = 0;
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    count = g_reservedCount;
    for (size_t slot = 0; slot < count; ++slot) released[slot] = g_reserved[slot];
    g_reservedCount = 0;
    g_reservedBytes = 0;
  }
  for (size_t slot = 0; slot < count; ++slot) platform::GivePages(released[slot].address, released[slot].bytes);
}
