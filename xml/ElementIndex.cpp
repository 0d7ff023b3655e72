// Growth of the paged element index. Only the memory of the last page ever
// moves, so ElementIds stay valid.
//
// Where a page's records live is not part of the index's shape: page 0 starts
// in the document itself (INLINE_PAGE_RECORDS records), and every page on the
// heap is a whole block of INDEX_PAGE_RECORDS records from the thread's block
// cache, whatever its capacity says. So growth inside a heap page copies
// nothing, a page is copied at most once (out of the document), and the pages
// of one large parse serve the next.
#include <algorithm>
#include <cstring>

#include "xml/BlockCache.h"
#include "xml/XmlDocument.h"

static_assert(CBlockCache::PAGE_BLOCK_BYTES == sizeof(ElementRecord) * INDEX_PAGE_RECORDS,
              "a cached page block holds one full page");

namespace {

// The page of the last record of an index of `capacity` records; 0 when empty.
int32_t LastPage(int32_t capacity) { return capacity == 0 ? 0 : (capacity - 1) >> INDEX_PAGE_SHIFT; }

ElementRecord* TakePage() { return static_cast<ElementRecord*>(CBlockCache::TakePage()); }

} // namespace

ElementRecord* CXmlDocument::RoomForPage(int32_t pageNumber, ElementRecord* page, int32_t records,
                                         int32_t newRecords) {
  const bool fitsInline = pageNumber == 0 && newRecords <= INLINE_PAGE_RECORDS;
  if (page == nullptr) return fitsInline ? m_inlinePage : TakePage();
  if (page != m_inlinePage || fitsInline) return page; // it has the room already
  ElementRecord* const block = TakePage();
  std::memcpy(static_cast<void*>(block), page, static_cast<size_t>(records) * sizeof(ElementRecord));
  return block;
}

void CXmlDocument::GrowIndex(int32_t records) {
  ElementIndex& index = *m_index;
  const int32_t oldCapacity = index.capacity;
  const int32_t lastPage = LastPage(oldCapacity);
  int32_t newCapacity = records;
  int32_t newLastPage = (newCapacity - 1) >> INDEX_PAGE_SHIFT;

  // One call adds at most one page after the current last page, and fills it.
  if (newLastPage > lastPage + 1) {
    newLastPage = lastPage + 1;
    newCapacity = (lastPage + 2) * INDEX_PAGE_RECORDS;
  }

  if (index.pageSlots <= newLastPage) {
    const int32_t slots = 2 * newLastPage + 4;
    ElementRecord** pages = slots <= INLINE_PAGE_SLOTS ? m_inlinePageTable : new ElementRecord*[static_cast<size_t>(slots)];
    std::fill(pages, pages + slots, nullptr);
    if (oldCapacity != 0) std::copy(index.pages, index.pages + lastPage + 1, pages);
    if (index.pages != m_inlinePageTable) delete[] index.pages;
    index.pages = pages;
    index.pageSlots = slots;
  }

  const int32_t lastPageRecords = oldCapacity - lastPage * INDEX_PAGE_RECORDS;

  // The old last page becomes full before a page is added after it.
  if (newLastPage > lastPage && lastPageRecords < INDEX_PAGE_RECORDS) {
    index.pages[lastPage] = lastPageRecords > 0
                                ? RoomForPage(lastPage, index.pages[lastPage], lastPageRecords, INDEX_PAGE_RECORDS)
                                : TakePage();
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
    for (int32_t page = 0; page <= LastPage(index.capacity); ++page) {
      if (index.pages[page] != m_inlinePage) CBlockCache::GivePage(index.pages[page]);
    }
  }
  if (index.pages != m_inlinePageTable) delete[] index.pages;
  index.pages = nullptr;
  index.capacity = 0;
  index.pageSlots = 0;
}
