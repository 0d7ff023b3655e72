#include "xml/HeapBlocks.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "xml/XmlDocument.h"
#include "xml/testing/IndexInvariants.h"
#include "xml/testing/XmlDocumentTestAccess.h"

namespace {

using Access = CXmlDocumentTestAccess;

constexpr size_t RECORD = sizeof(ElementRecord);

// Bytes the engine holds beyond what it held when the object was made.
class HeldSince {
 public:
  size_t Bytes() const { return CHeapBlocks::HeldBytes() - m_base; }

 private:
  size_t m_base = CHeapBlocks::HeldBytes();
};

// One element and `units` units in all: the index is exactly its sizing.
std::u16string OneElement(size_t units) {
  std::u16string text = u"<a>";
  text.append(units - 7, u' ');
  return text + u"</a>";
}

// `count` elements, none closed: a deep name stack and an index that grows.
std::u16string Unclosed(int32_t count) {
  std::u16string text;
  for (int32_t i = 0; i < count; ++i) text += u"<a>";
  return text;
}

TEST(HeapBlocks, ADocumentHoldsTheRecordsItsSizingAsksForAndNoMore) {
  struct {
    size_t units;
    size_t heapRecords; // records on the heap: none while the index fits in the document
  } const cases[] = {{38, 0}, {3000, 0}, {4096, 4096 / 64 + 8}, {8000, 8000 / 64 + 8}, {640000, 640000 / 64 + 8}};
  for (const auto& c : cases) {
    const HeldSince held;
    {
      CXmlDocument document(OneElement(c.units).c_str());
      EXPECT_EQ(held.Bytes(), c.heapRecords * RECORD) << c.units << " units";
      document.SetText(u"<b/>");
      EXPECT_EQ(held.Bytes(), c.heapRecords * RECORD) << "a shorter text keeps the index";
      document.SetText(nullptr);
      EXPECT_EQ(held.Bytes(), 0u) << "no text gives it back";
      document.SetText(OneElement(c.units).c_str());
    }
    EXPECT_EQ(held.Bytes(), 0u) << c.units << " units: the document gave back every block";
  }
}

TEST(HeapBlocks, PagesBeyondTheFirstAreWhole) {
  const HeldSince held;
  CXmlDocument document;
  Access::GrowIndex(document, 60000);
  EXPECT_EQ(held.Bytes(), 60000 * RECORD);
  Access::GrowIndex(document, 90000);
  EXPECT_EQ(held.Bytes(), 2 * INDEX_PAGE_RECORDS * RECORD) << "page 0 full, page 1 whole";
  for (int32_t records : {3 * INDEX_PAGE_RECORDS, 4 * INDEX_PAGE_RECORDS, 4 * INDEX_PAGE_RECORDS + 100})
    Access::GrowIndex(document, records);
  const size_t table = static_cast<size_t>(Access::Index(document).pageSlots) * sizeof(ElementRecord*);
  EXPECT_EQ(Access::Index(document).pageSlots, 12) << "five pages need a table on the heap";
  EXPECT_EQ(held.Bytes(), 5 * INDEX_PAGE_RECORDS * RECORD + table);
  document.SetText(nullptr);
  EXPECT_EQ(held.Bytes(), 0u);
}

TEST(HeapBlocks, TheNameStackIsGoneWhenTheParseReturns) {
  const HeldSince held;
  CXmlDocument document(Unclosed(3 * INDEX_PAGE_RECORDS).c_str());
  EXPECT_EQ(CheckIndexInvariants(document), "");
  const ElementIndex& index = Access::Index(document);
  EXPECT_EQ(held.Bytes(), static_cast<size_t>(index.capacity) * RECORD) << "the index alone, in pages of its records";
}

// Threads that stay alive hold nothing once their documents are gone, however
// large the texts they parsed.
TEST(HeapBlocks, LiveThreadsKeepNothingOnceTheirDocumentsAreGone) {
  constexpr int32_t THREADS = 16;
  const std::u16string large = Unclosed(INDEX_PAGE_RECORDS + 1000); // two pages and a deep stack
  const std::u16string medium = OneElement(8000);
  size_t perDocument = 0;
  {
    const HeldSince held;
    CXmlDocument one(large.c_str());
    perDocument = held.Bytes();
  }
  ASSERT_GT(perDocument, size_t{INDEX_PAGE_RECORDS} * RECORD);

  const HeldSince held;
  std::mutex mutex;
  std::condition_variable changed;
  int32_t parsed = 0;
  int32_t phase = 0;
  auto arrive = [&](int32_t waitFor) {
    std::unique_lock<std::mutex> lock(mutex);
    ++parsed;
    changed.notify_all();
    changed.wait(lock, [&] { return phase >= waitFor; });
  };
  // Once every thread has arrived, `check` runs while they all still wait;
  // then they go on to phase `next`.
  auto release = [&](int32_t next, auto check) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return parsed == THREADS; });
    check();
    parsed = 0;
    phase = next;
    changed.notify_all();
  };
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < THREADS; ++t) {
    threads.emplace_back([&] {
      {
        CXmlDocument document(medium.c_str());
        for (int32_t parse = 0; parse < 3; ++parse) document.SetText(large.c_str());
        arrive(1); // every document alive at once
      }
      for (int32_t parse = 0; parse < 3; ++parse) CXmlDocument(medium.c_str());
      arrive(2); // documents gone, threads alive
    });
  }
  release(1, [&] {
    EXPECT_EQ(held.Bytes(), THREADS * perDocument) << "each document holds its own index, nothing shared or kept";
  });
  release(2, [&] { EXPECT_EQ(held.Bytes(), 0u); });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(held.Bytes(), 0u);
}

} // namespace
