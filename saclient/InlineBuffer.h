// CInlineBuffer: a growable array of plain elements whose first N live in the
// object itself, so a buffer that stays that small never allocates. Internal
// to the client layer.
//
// Elements are trivially copyable: growing moves them with memcpy, and room
// made by Extend is left uninitialised until it is written. The heap part,
// once made, is kept until the buffer is destroyed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "platform/Compiler.h"

template <typename T, size_t N>
class CInlineBuffer {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
  CInlineBuffer() = default;
  CInlineBuffer(const CInlineBuffer&) = delete;
  CInlineBuffer& operator=(const CInlineBuffer&) = delete;

  T* Data() { return m_pData; }
  const T* Data() const { return m_pData; }
  size_t Size() const { return m_nSize; }

  // Room for `extra` elements past Size(); returns where it starts. The
  // elements before may move.
  T* Extend(size_t extra) {
    if (extra > m_nCapacity - m_nSize) Grow(extra);
    return m_pData + m_nSize;
  }
  // Counts `count` elements of the room made by Extend as part of the buffer.
  void Add(size_t count) { m_nSize += count; }
  void Clear() { m_nSize = 0; }

private:
  // Out of line, so that Extend's common case saves no registers.
  QV_NOINLINE void Grow(size_t extra) {
    const size_t capacity = std::max(2 * m_nCapacity, m_nSize + extra);
    std::unique_ptr<T[]> heap = std::make_unique_for_overwrite<T[]>(capacity);
    if (m_nSize != 0) std::memcpy(heap.get(), m_pData, m_nSize * sizeof(T));
    m_pHeap = std::move(heap);
    m_pData = m_pHeap.get();
    m_nCapacity = capacity;
  }

  T m_aInline[N];
  std::unique_ptr<T[]> m_pHeap;
  T* m_pData = m_aInline;
  size_t m_nSize = 0;
  size_t m_nCapacity = N;
};
