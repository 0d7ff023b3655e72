#include "xml/HeapBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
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
  } const cases[] = {{38, 0}, {3000, 0}, {4096, 4096 / 64 + 8}, {8000, 8000 / 64 + 8}, {640000, 640000 / 64 + 8},
                 {2000000, 2000000 / 64 + 8}};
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

constexpr size_t LARGE = CHeapBlocks::LARGE_BLOCK_BYTES;

bool OnPageBoundary(const void* block) { return reinterpret_cast<uintptr_t>(block) % 4096 == 0; }

// Blocks of LARGE bytes and more are whole pages of their own; a block keeps
// its bytes through every resize, whichever side of LARGE it moves to, and
// the count follows each step exactly.
TEST(HeapBlocks, ResizeAcrossTheLargeBlockSizeKeepsTheBytes) {
  const HeldSince held;
  for (size_t bytes : {LARGE - 8, LARGE, LARGE + 1}) {
    void* const block = CHeapBlocks::Take(bytes);
    EXPECT_EQ(held.Bytes(), bytes);
    EXPECT_TRUE(!CHeapBlocks::FromPages(bytes) || OnPageBoundary(block)) << bytes;
    std::memset(block, 0x5A, bytes);
    CHeapBlocks::Give(block, bytes);
    EXPECT_EQ(held.Bytes(), 0u) << bytes;
  }

  auto unit = [](size_t at) { return static_cast<unsigned char>(at * 7 + at / 4099); };
  size_t bytes = 1000;
  auto* block = static_cast<unsigned char*>(CHeapBlocks::Take(bytes));
  for (size_t at = 0; at < bytes; ++at) block[at] = unit(at);
  for (size_t next : {LARGE - 8, LARGE, LARGE + 5000, LARGE + 5001, 3 * LARGE, LARGE + 1, LARGE - 1, size_t{64}}) {
    block = static_cast<unsigned char*>(CHeapBlocks::Resize(block, bytes, next));
    EXPECT_EQ(held.Bytes(), next) << bytes << " -> " << next;
    EXPECT_TRUE(!CHeapBlocks::FromPages(next) || OnPageBoundary(block)) << next;
    size_t kept = 0;
    while (kept < std::min(bytes, next) && block[kept] == unit(kept)) ++kept;
    EXPECT_EQ(kept, std::min(bytes, next)) << bytes << " -> " << next;
    for (size_t at = bytes; at < next; ++at) block[at] = unit(at);
    bytes = next;
  }
  CHeapBlocks::Give(block, bytes);
  EXPECT_EQ(held.Bytes(), 0u);
}

// A document's copy of a large text and a large report are page blocks too,
// outside the count of heap blocks, which its index alone makes.
TEST(HeapBlocks, ALargeTextCopyAndReportAreWholePages) {
  const HeldSince held;
  {
    const std::u16string text = OneElement(2000000);
    CXmlDocument document;
    document.SetText(std::u16string_view(text)); // always copied
    EXPECT_TRUE(!CHeapBlocks::FromPages(LARGE) || OnPageBoundary(Access::OwnText(document).data()));
    EXPECT_EQ(document.Text(), text);
    EXPECT_EQ(held.Bytes(), (2000000 / 64 + 8) * RECORD);

    // About 17 units of report per unit of "<<": more than LARGE bytes.
    const std::u16string hostile = u"<a>" + std::u16string(8000, u'<') + u"</a>";
    document.SetText(std::u16string_view(hostile));
    ASSERT_GT(document.Report().size() * sizeof(char16_t), LARGE);
    EXPECT_TRUE(!CHeapBlocks::FromPages(LARGE) || OnPageBoundary(document.Report().data()));
    EXPECT_EQ(document.Report().front(), u'<');
    EXPECT_EQ(document.Report().substr(document.Report().size() - 2), u"/>");
  }
  EXPECT_EQ(held.Bytes(), 0u);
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
