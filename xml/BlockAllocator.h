// The allocator of the engine's strings that can grow with the input (a
// document's copy of its text, its parse report): blocks below
// CHeapBlocks::LARGE_BLOCK_BYTES from operator new, larger ones
// (CHeapBlocks::FromPages) whole pages through the process-wide reserve of
// freed page blocks (xml/PageReserve.h), as the engine's other heap blocks
// are; the string writes every unit it holds, so a reused block's old
// contents are never read. These blocks are not counted
// in CHeapBlocks::HeldBytes: a text and its report are the document's for as
// long as the caller keeps it.
#pragma once

#include <cstddef>
#include <new>
#include <string>

#include "xml/HeapBlocks.h"
#include "xml/PageReserve.h"

template <class T>
class CBlockAllocator {
 public:
  using value_type = T;

  CBlockAllocator() = default;
  template <class U>
  CBlockAllocator(const CBlockAllocator<U>&) noexcept {}

  // The string asks at most max_size() elements, so `count * sizeof(T)` does
  // not wrap.
  T* allocate(size_t count) {
    const size_t bytes = count * sizeof(T);
    if (CHeapBlocks::FromPages(bytes)) return static_cast<T*>(CPageReserve::Take(bytes));
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* block, size_t count) noexcept {
    const size_t bytes = count * sizeof(T);
    if (CHeapBlocks::FromPages(bytes)) {
      CPageReserve::Give(block, bytes);
    } else {
      ::operator delete(block);
    }
  }

  template <class U>
  bool operator==(const CBlockAllocator<U>&) const noexcept { return true; }
  template <class U>
  bool operator!=(const CBlockAllocator<U>&) const noexcept { return false; }
};

// A string of UTF-16 units in such blocks.
using BlockString = std::basic_string<char16_t, std::char_traits<char16_t>, CBlockAllocator<char16_t>>;
