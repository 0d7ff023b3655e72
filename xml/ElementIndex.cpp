// Growth of the paged element index. Only the memory of the last page ever
// moves, so ElementIds stay valid.
//
// Page 0 starts in the document itself (INLINE_PAGE_RECORDS records) and
// grows on the heap as a block of exactly the records it holds (CHeapBlocks::
// Resize: in place or moved by the C heap while small, copied when it moves
// to or between page blocks, kept where it is while its pages hold it).
// Every later page is a whole block of INDEX_PAGE_RECORDS from the start, so
// no record past the first page is ever copied.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "xml/HeapBlocks.h"
#include "xml/XmlDocument.h"

static_assert(std::is_trivially_copyable_v<ElementRecord>, "records move with memcpy and realloc");

namespace {

// The page of the last record of an index of `capacity` records; 0 when empty.
int32_t LastPage(int32_t capacity) { return capacity == 0 ? 0 : (capacity - 1) >> INDEX_PAGE_SHIFT; }

size_t PageBytes(int32_t records) { return static_cast<size_t>(records) * sizeof(ElementRecord); }

size_t TableBytes(int32_t slots) { return static_cast<size_t>(slots) * sizeof(ElementRecord*); }

} // namespace

ElementRecord* CXmlDocument::RoomForPage(int32_t pageNumber, ElementRecord* page, int32_t records,
                                         int32_t newRecords) {
  const bool onHeap = page != nullptr && page != m_inlinePage;
  if (pageNumber == 0 && newRecords <= INLINE_PAGE_RECORDS && !onHeap) return m_inlinePage;
  if (onHeap) {
    // On failure the old page stays where it is, still owned by the index.
    return static_cast<ElementRecord*>(CHeapBlocks::Resize(page, PageBytes(records), PageBytes(newRecords)));
  }
  void* const block = CHeapBlocks::Take(PageBytes(newRecords));
  if (page != nullptr) std::memcpy(block, page, PageBytes(records));
  return static_cast<ElementRecord*>(block);
}

void CXmlDocument::GrowIndex(int32_t records) {
  ElementIndex& index = *m_index;
  const int32_t oldCapacity = index.capacity;
  const int32_t lastPage = LastPage(oldCapacity);
  int32_t newCapacity = records;
  int32_t newLastPage = (newCapacity - 1) >> INDEX_PAGE_SHIFT;

  // One call adds at most one page after the current last page, and takes it
  // whole: grown step by step like the first, it would be copied at every
  // step that the C heap cannot do in place, and an index of more than one
  // page has a text of at least 196,608 units behind it.
  if (newLastPage > lastPage) {
    newLastPage = lastPage + 1;
    newCapacity = (lastPage + 2) * INDEX_PAGE_RECORDS;
  }

  if (index.pageSlots <= newLastPage) {
    const int32_t slots = 2 * newLastPage + 4;
    ElementRecord** pages = slots <= INLINE_PAGE_SLOTS
                                ? m_inlinePageTable
                                : static_cast<ElementRecord**>(CHeapBlocks::Take(TableBytes(slots)));
    std::fill(pages, pages + slots, nullptr);
    if (oldCapacity != 0) std::copy(index.pages, index.pages + lastPage + 1, pages);
    if (index.pages != m_inlinePageTable && index.pages != nullptr) CHeapBlocks::Give(index.pages, TableBytes(index.pageSlots));
    index.pages = pages;
    index.pageSlots = slots;
  }

  const int32_t lastPageRecords = oldCapacity - lastPage * INDEX_PAGE_RECORDS;

  // The old last page becomes full before a page is added after it.
  if (newLastPage > lastPage && lastPageRecords < INDEX_PAGE_RECORDS) {
    ElementRecord* const old = lastPageRecords > 0 ? index.pages[lastPage] : nullptr;
    index.pages[lastPage] = RoomForPage(lastPage, old, lastPageRecords, INDEX_PAGE_RECORDS);
  }

  const int32_t newPageRecords = newCapacity - newLastPage * INDEX_PAGE_RECORDS;
  if (newLastPage == lastPage && lastPageRecords > 0) {
    index.pages[newLastPage] = RoomForPage(lastPage, index.pages[lastPage], lastPageRecords, newPageRecords);
  } else {
    index.pages[newLastPage] = RoomForPage(newLastPage, nullptr, 0, newPageRecords);
  }
  index.capacity = newCapacity;
}

void CXmlDocument::ReleaseIndex() {
  ElementIndex& index = *m_index;
  if (index.capacity != 0) {
    const int32_t lastPage = LastPage(index.capacity);
    for (int32_t page = 0; page <= lastPage; ++page) {
      if (index.pages[page] == m_inlinePage) continue;
      const int32_t records = page < lastPage ? INDEX_PAGE_RECORDS : index.capacity - lastPage * INDEX_PAGE_RECORDS;
      CHeapBlocks::Give(index.pages[page], PageBytes(records));
    }
  }
  if (index.pages != m_inlinePageTable && index.pages != nullptr) CHeapBlocks::Give(index.pages, TableBytes(index.pageSlots));
  index.pages = nullptr;
  index.capacity = 0;
  index.pageSlots = 0;
}
