// The heap blocks of the engine outside a document's text and report: index
// pages beyond the one inside the document, page tables beyond the inline
// one, and the room of a name stack deeper than its inline entries.
//
// Every block belongs to one document or one parse and is freed with it; the
// engine keeps no block between messages, on any thread. The bytes held are
// counted process-wide, so that a test can see what the engine holds without
// asking the C heap, whose own retention (per-thread arenas, a moving mmap
// threshold) is not the engine's.
//
// The count costs one relaxed atomic addition per block operation, and blocks
// exist only for texts of more than a few thousand units or deep nesting.
#pragma once

#include <cstddef>

class CHeapBlocks {
 public:
  // A block of `bytes` (> 0) from the C heap. Throws std::bad_alloc when it
  // has none.
  static void* Take(size_t bytes);
  // `block` of `oldBytes` (from Take or Resize) with room for `newBytes` (> 0),
  // keeping the first min(oldBytes, newBytes) bytes; it may move. Throws
  // std::bad_alloc, leaving `block` as it was.
  static void* Resize(void* block, size_t oldBytes, size_t newBytes);
  // Frees `block` of `bytes`.
  static void Give(void* block, size_t bytes);

  // Bytes of the blocks taken and not yet given back, over all threads.
  static size_t HeldBytes();
};
