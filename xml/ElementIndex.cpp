// Growth of the paged element index. Only the memory of the last page ever
// moves, so ElementIds stay valid and growth copies at most one page.
#include <algorithm>

#include "xml/XmlDocument.h"

namespace {

// The page of the last record of an index of `capacity` records; 0 when empty.
int32_t LastPage(int32_t capacity) { return capacity == 0 ? 0 : (capacity - 1) >> INDEX_PAGE_SHIFT; }

} // namespace

ElementRecord* CXmlDocument::ResizePage(ElementRecord* page, int32_t pageNumber, int32_t records,
                                       int32_t newRecords) {
  if (pageNumber == 0 && newRecords <= INLINE_PAGE_RECORDS && (page == nullptr || page == m_inlinePage))
    return m_inlinePage; // the records are already there
  ElementRecord* resized = new ElementRecord[static_cast<size_t>(newRecords)];
  if (records > 0) {
    std::copy(page, page + records, resized);
    if (page != m_inlinePage) delete[] page;
  }
  return resized;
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
    index.pages[lastPage] = ResizePage(lastPageRecords > 0 ? index.pages[lastPage] : nullptr, lastPage,
                                       lastPageRecords, INDEX_PAGE_RECORDS);
  }

  const int32_t newPageRecords = newCapacity - newLastPage * INDEX_PAGE_RECORDS;
  if (newLastPage == lastPage && lastPageRecords > 0) {
    index.pages[newLastPage] = ResizePage(index.pages[lastPage], lastPage, lastPageRecords, newPageRecords);
  } else {
    index.pages[newLastPage] = ResizePage(nullptr, newLastPage, 0, newPageRecords);
  }
  index.capacity = newCapacity;
}

void CXmlDocument::ReleaseIndex() {
  ElementIndex& index = *m_index;
  if (index.capacity != 0) {
    for (int32_t page = 0; page <= LastPage(index.capacity); ++page) {
      if (index.pages[page] != m_inlinePage) delete[] index.pages[page];
    }
  }
  if (index.pages != m_inlinePageTable) delete[] index.pages;
  index.pages = nullptr;
  index.capacity = 0;
  index.pageSlots = 0;
}
