// Growth of the paged element index. Only the memory of the last page ever
// moves, so ElementIds stay valid and growth copies at most one page.
#include <algorithm>

#include "xml/XmlDocument.h"

namespace {

// The page of the last record of an index of `capacity` records; 0 when empty.
int32_t LastPage(int32_t capacity) { return capacity == 0 ? 0 : (capacity - 1) >> INDEX_PAGE_SHIFT; }

} // namespace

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
    ElementRecord** pages = new ElementRecord*[static_cast<size_t>(slots)]();
    if (oldCapacity != 0) std::copy(index.pages, index.pages + lastPage + 1, pages);
    delete[] index.pages;
    index.pages = pages;
    index.pageSlots = slots;
  }

  const int32_t lastPageRecords = oldCapacity - lastPage * INDEX_PAGE_RECORDS;

  // The old last page becomes full before a page is added after it.
  if (newLastPage > lastPage && lastPageRecords < INDEX_PAGE_RECORDS) {
    ElementRecord* full = new ElementRecord[INDEX_PAGE_RECORDS];
    if (lastPageRecords > 0) {
      std::copy(index.pages[lastPage], index.pages[lastPage] + lastPageRecords, full);
      delete[] index.pages[lastPage];
    }
    index.pages[lastPage] = full;
  }

  ElementRecord* page = new ElementRecord[static_cast<size_t>(newCapacity - newLastPage * INDEX_PAGE_RECORDS)];
  if (newLastPage == lastPage && lastPageRecords > 0) {
    std::copy(index.pages[lastPage], index.pages[lastPage] + lastPageRecords, page);
    delete[] index.pages[lastPage];
  }
  index.pages[newLastPage] = page;
  index.capacity = newCapacity;
}

void CXmlDocument::ReleaseIndex() {
  ElementIndex& index = *m_index;
  if (index.capacity != 0) {
    for (int32_t page = 0; page <= LastPage(index.capacity); ++page) delete[] index.pages[page];
  }
  delete[] index.pages;
  index.pages = nullptr;
  index.capacity = 0;
  index.pageSlots = 0;
}
