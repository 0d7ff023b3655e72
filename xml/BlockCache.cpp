/*
 * Keeps up to 32 MiB of freed blocks per thread, so that a parse can take memory left by an
 * earlier one instead of going to the heap. The static calls of CBlockCache pass to the calling
 * thread's CThreadCache, whose Take methods hand out ownership of a block and whose Keep methods
 * accept it or return false, upon which the caller here frees it. A count shared by all threads
 * follows every block kept or let go, and a long run of parses that touch no cached block empties
 * the cache.
 */
#include "xml/BlockCache.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define QUARVELIN_BLOCK_CACHE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARVELIN_BLOCK_CACHE_ASAN 1
#endif
#endif
#ifdef QUARVELIN_BLOCK_CACHE_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// 32 MiB over blocks of 2 MiB gives 16, the size of the page array below.
constexpr int32_t MAX_PAGES = static_cast<int32_t>(CBlockCache::THREAD_CACHE_BYTES / CBlockCache::PAGE_BLOCK_BYTES);

// Blocks cached by all threads together. Only its being 0 matters: it lets a
// parse skip its thread's cache when nobody holds anything.
std::atomic<int64_t> g_cachedBlocks{0};

void Poison([[maybe_unused]] void* block, [[maybe_unused]] size_t bytes) {
#ifdef QUARVELIN_BLOCK_CACHE_ASAN
  ASAN_POISON_MEMORY_REGION(block, bytes);
#endif
}

void Unpoison([[maybe_unused]] void* block, [[maybe_unused]] size_t bytes) {
#ifdef QUARVELIN_BLOCK_CACHE_ASAN
  ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#endif
}

// Lifts the poisoning before the heap gets the block back. The caller has to drop or overwrite its
// own pointer.
void FreeCached(void* block, size_t bytes) {
  Unpoison(block, bytes);
  std::free(block);
  g_cachedBlocks.fetch_sub(1, std::memory_order_relaxed);
}

class CThreadCache {
 public:

  CThreadCache() = default;
  CThreadCache(const CThreadCache&) = delete;
  CThreadCache& operator=(const CThreadCache&) = delete;
  ~CThreadCache() { Release(); }

  size_t Bytes() const { return static_cast<size_t>(m_pageCount) * CBlockCache::PAGE_BLOCK_BYTES + m_stackBytes; }

  void* TakePage() {
    if (m_pageCount == 0) return nullptr;
    m_idleParses = 0;
    void* block = m_pages[--m_pageCount];
    g_cachedBlocks.fetch_sub(1, std::memory_order_relaxed);
    Unpoison(block, CBlockCache::PAGE_BLOCK_BYTES);
    return block;
  }

  bool KeepPage(void* block) {
    // A kept stack block uses up room for pages: with 256 KiB of stack only 15 pages fit, as a
    // 16th would make 32.25 MiB.
    if (m_pageCount == MAX_PAGES || Bytes() + CBlockCache::PAGE_BLOCK_BYTES > CBlockCache::THREAD_CACHE_BYTES)
      return false;
    Poison(block, CBlockCache::PAGE_BLOCK_BYTES);
    m_pages[m_pageCount++] = block;
    m_idleParses = 0;
    g_cachedBlocks.fetch_add(1, std::memory_order_relaxed);
    return true;
  }

  void* TakeStack(size_t bytes, size_t& blockBytes) {
    if (m_stack == nullptr || m_stackBytes < bytes) return nullptr;
    m_idleParses = 0;
    void* block = m_stack;
    blockBytes = m_stackBytes;
    m_stack = nullptr;
    m_stackBytes = 0;
    g_cachedBlocks.fetch_sub(1, std::memory_order_relaxed);
    Unpoison(block, blockBytes);
    return block;
  }

  bool KeepStack(void* block, size_t blockBytes) {
    // The limit is tested as it would stand after the swap, with the old stack block's bytes taken
    // out and the new ones added. An empty slot has 0 bytes, so a first block only has to fit.
    if (blockBytes <= m_stackBytes || Bytes() - m_stackBytes + blockBytes > CBlockCache::THREAD_CACHE_BYTES)
      return false;
    // Must come before m_stackBytes changes, which still gives the old block's size.
    if (m_stack != nullptr) FreeCached(m_stack, m_stackBytes);
    Poison(block, blockBytes);
    m_stack = block;
    m_stackBytes = blockBytes;
    m_idleParses = 0;
    g_cachedBlocks.fetch_add(1, std::memory_order_relaxed);
    return true;
  }

  void CountIdleParse() {
    // Parses over an empty cache are not counted. With IDLE_PARSES at 256, the 257th idle parse
    // releases.
    if (Bytes() != 0 && ++m_idleParses > CBlockCache::IDLE_PARSES) Release();
  }

  void Release() {
    while (m_pageCount > 0) FreeCached(m_pages[--m_pageCount], CBlockCache::PAGE_BLOCK_BYTES);
    if (m_stack != nullptr) FreeCached(m_stack, m_stackBytes);
    m_stack = nullptr;
    m_stackBytes = 0;
    m_idleParses = 0;
  }

 private:
  void* m_pages[MAX_PAGES] = {};
  int32_t m_pageCount = 0;
  void* m_stack = nullptr;
  size_t m_stackBytes = 0;
  int32_t m_idleParses = 0;
};

CThreadCache& ThisThread() {
  thread_local CThreadCache cache;
  return cache;
}

} // namespace

void* CBlockCache::TakePage() {
  if (void* block = ThisThread().TakePage()) return block;
  void* block = std::malloc(PAGE_BLOCK_BYTES);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void CBlockCache::GivePage(void* block) {
  if (!ThisThread().KeepPage(block)) std::free(block);
}

// Null leaves the allocation to the caller; unlike TakePage, this does not fall back to the heap.
void* CBlockCache::TakeStack(size_t bytes, size_t& blockBytes) { return ThisThread().TakeStack(bytes, blockBytes); }

void CBlockCache::GiveStack(void* block, size_t blockBytes) {
  if (!ThisThread().KeepStack(block, blockBytes)) std::free(block);
}

size_t CBlockCache::CachedBytes() { return ThisThread().Bytes(); }

void CBlockCache::Release() { ThisThread().Release(); }

size_t CBlockCache::CachedBlocksAnywhere() {
  // Relaxed order is enough: a thread's own blocks are part of any value it reads, so it cannot
  // see 0 while it holds one.
  return static_cast<size_t>(g_cachedBlocks.load(std::memory_order_relaxed));
}

void CBlockCache::CountIdleParse() { ThisThread().CountIdleParse(); }
