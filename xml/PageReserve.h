// The engine's page blocks (CHeapBlocks::FromPages) between a free and the
// next take: freed blocks are kept in one reserve for the whole process, up
// to RESERVE_CAP_BYTES, and a take reuses a kept block that fits, so that a
// repeated large parse does not fault all of its pages in afresh. A block
// freed while the reserve is full takes the place of smaller kept blocks,
// which go back to the system, when that makes room for it; else it goes
// back to the system at once. Large blocks are kept first because a parse's
// growing blocks are each larger than the last, and its largest (the pages of
// a large index, a text copy) are those whose faults cost the most.
//
// A take of `bytes` reuses a kept block of at least as many 4 KiB pages as
// it needs and at most twice as many (the smallest such block), so that a
// small take does not pin a large block; else it takes fresh pages from the
// system (platform/PageMemory.h). A block is whole pages, page-aligned; its
// contents are not promised: a reused block holds what its last user wrote.
//
// A mutex guards the reserve: page blocks are taken for texts of 128 K units
// and more, beside whose parse one uncontended lock is nothing.
#pragma once

#include <cstddef>

class CPageReserve {
 public:
  // What the reserve keeps at most, for the process. The largest benchmarked
  // text (16 MiB) has an index of four 2 MiB pages: they fit, so its repeated
  // parse takes no fresh page. And the process stays within its bound of 16
  // MiB of address space kept after its messages, whatever its threads
  // parsed: the reserve is all the engine keeps, and other code keeps the rest.
  static constexpr size_t RESERVE_CAP_BYTES = 8 * 1024 * 1024;

  // A block of at least `bytes` (> 0), from the reserve or fresh. Throws
  // std::bad_alloc when the system gives none.
  static void* Take(size_t bytes);
  // Gives back `block`, as taken by Take(bytes) or grown in place to
  // `bytes`: to the reserve or the system, as above. Null does nothing.
  static void Give(void* block, size_t bytes);

  // Whether `block`, taken as Take(oldBytes) (or last grown in place to
  // oldBytes), has the room for `newBytes` >= oldBytes: the same pages, or
  // a reused block's pages beyond those asked.
  static bool GrowsInPlace(void* block, size_t oldBytes, size_t newBytes);

  // Bytes of the blocks kept for reuse (whole pages), not in use.
  static size_t ReservedBytes();
  // Gives every kept block back to the system. Blocks freed later are kept
  // again; once the library's static objects are destroyed (unload, process
  // end) the reserve is emptied and keeps nothing more.
  static void Release();
};
