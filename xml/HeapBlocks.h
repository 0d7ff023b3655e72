// The heap blocks of the engine outside a document's text and report: index
// pages beyond the one inside the document, page tables beyond the inline
// one, and the room of a name stack deeper than its inline entries.
//
// Every block belongs to one document or one parse and is freed with it. A
// block of LARGE_BLOCK_BYTES or more (FromPages) is whole pages of the
// system's page allocator (platform/PageMemory.h); freed, it goes to the
// process-wide reserve of page blocks (xml/PageReserve.h), bounded for the
// process, which is all the engine keeps between messages, or back to the
// system when that is full. A smaller block is the C heap's, 8-byte aligned
// at least. No block's contents are promised: every user writes what it
// reads. The bytes held (as asked, not rounded to pages) are counted
// process-wide, so that a test can see what the engine holds without asking
// the C heap, whose own retention (per-thread arenas, a moving mmap
// threshold) is not the engine's.
//
// The count costs one relaxed atomic addition per block operation, and blocks
// exist only for texts of more than a few thousand units or deep nesting.
#pragma once

#include <cstddef>

#include "platform/Compiler.h"

class CHeapBlocks {
 public:
  // Blocks of this size and more come from the system's pages. A smaller
  // freed block may stay in the C heap; a larger one stands for a text of at
  // least 128 K units (as its copy), beside whose parse a page block's system
  // calls and page faults are small.
  static constexpr size_t LARGE_BLOCK_BYTES = 256 * 1024;

  // Whether a block of `bytes` is a page block. Under AddressSanitizer none
  // is: its allocator then checks every load against the block, as it does
  // for the smaller ones.
  static constexpr bool FromPages(size_t bytes) {
#if defined(QV_ADDRESS_SANITIZER)
    (void)bytes;
    return false;
#else
    return bytes >= LARGE_BLOCK_BYTES;
#endif
  }

  // A block of `bytes` (> 0). Throws std::bad_alloc when there is none.
  static void* Take(size_t bytes);
  // `block` of `oldBytes` (from Take or Resize) with room for `newBytes` (> 0),
  // keeping the first min(oldBytes, newBytes) bytes; it may move, and it is
  // copied when it moves between the C heap and the pages. Throws
  // std::bad_alloc, leaving `block` as it was.
  static void* Resize(void* block, size_t oldBytes, size_t newBytes);
  // Frees `block` of `bytes`, the size it was taken or last resized to.
  static void Give(void* block, size_t bytes);

  // Bytes of the blocks taken and not yet given back, over all threads.
  static size_t HeldBytes();
  // Bytes of freed page blocks kept for reuse, whole pages, over all threads.
  static size_t ReservedBytes();
  // Gives the kept page blocks back to the system.
  static void ReleaseReserve();
};
