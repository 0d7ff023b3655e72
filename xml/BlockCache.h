// Large blocks of memory kept by a thread from one parse to the next: full
// index pages, and the room of a deep name stack.
//
// Obtained fresh for every parse, megabytes of index pages cost more in the
// kernel (faulting in and clearing new pages, handing them back when the heap
// shrinks) than the parse spends filling them. A block freed by a document or
// a name stack goes to the freeing thread's cache instead, and the next parse
// on that thread takes it back. Small texts never come here: their index lives
// inside the document and their names in the stack object.
//
// What a long-running host keeps, per thread:
//  - at most THREAD_CACHE_BYTES;
//  - nothing once the thread has finished more than IDLE_PARSES parses since
//    it last took a block from its cache or put one in: memory taken for one
//    large text is not kept for good by a thread that has gone back to small
//    messages;
//  - nothing after the thread ends.
// So a thread never holds more than its largest recent parse had in use.
//
// Blocks are memory of the C heap; their contents are whatever the last user
// left. Under AddressSanitizer a cached block is poisoned, so that a stale
// pointer into it is caught as it would be after free.
//
// No locks: each thread has its own cache. A block may be given back by a
// thread other than the one that took it.
#pragma once

#include <cstddef>
#include <cstdint>

class CBlockCache {
 public:
  // Bytes of one full index page block.
  static constexpr size_t PAGE_BLOCK_BYTES = size_t{65536} * 32;
  // A name stack's room is kept only from this size on; below it the heap
  // serves it without the kernel's help.
  static constexpr size_t STACK_BLOCK_MIN_BYTES = size_t{256} << 10;
  // The most one thread keeps.
  static constexpr size_t THREAD_CACHE_BYTES = size_t{32} << 20;
  // Parses after a thread's last take or keep beyond which it frees its cache.
  static constexpr int32_t IDLE_PARSES = 256;

  // A block of PAGE_BLOCK_BYTES. Throws std::bad_alloc when the heap has none.
  static void* TakePage();
  // Back to this thread's cache, or freed when the cache is full.
  static void GivePage(void* block);

  // The cached stack block when it holds at least `bytes`, with its size in
  // `blockBytes`; null (and the cache unchanged) when there is none so large.
  static void* TakeStack(size_t bytes, size_t& blockBytes);
  // Keeps `block` of `blockBytes` (from TakeStack or the C heap) as this
  // thread's stack block when it is larger than the one kept and fits under
  // the limit; frees whichever is not kept.
  static void GiveStack(void* block, size_t blockBytes);

  // Called at the end of every parse: counts the parse towards IDLE_PARSES.
  // Costs one relaxed load while no thread of the process holds a block.
  static void NoteParseEnd() {
    if (CachedBlocksAnywhere() != 0) CountIdleParse();
  }

  // This thread's cached bytes, for tests.
  static size_t CachedBytes();
  // Frees this thread's cache.
  static void Release();

 private:
  static size_t CachedBlocksAnywhere();
  static void CountIdleParse();
};
