/*
 * Checks the per-thread block cache first with bare blocks and then through whole document parses.
 * The bare tests move pages and stack blocks in and out and read CachedBytes to see what was kept.
 * The parse tests build texts of unclosed elements, large enough to need heap pages, and look at
 * the cache around a document's life. The cache outlives a single test, so the fixture empties it
 * on both sides; otherwise blocks left by one test would shift the byte counts of the next.
 */
#include "xml/BlockCache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "xml/XmlDocument.h"
#include "xml/testing/IndexInvariants.h"
#include "xml/testing/XmlDocumentTestAccess.h"

namespace {

constexpr size_t PAGE = CBlockCache::PAGE_BLOCK_BYTES;

// Every test starts and ends with this thread's cache empty.
class BlockCache : public ::testing::Test {
 protected:
  void SetUp() override { CBlockCache::Release(); }
  void TearDown() override { CBlockCache::Release(); }
};

TEST_F(BlockCache, AGivenPageIsTheNextOneTakenOnThatThreadOnly) {
  void* page = CBlockCache::TakePage();
  CBlockCache::GivePage(page);
  EXPECT_EQ(CBlockCache::CachedBytes(), PAGE);

  void* seenElsewhere = nullptr;
  // The other thread starts with an empty cache, so its page comes from the heap. That cannot be
  // `page`, which is still allocated and held by this thread's cache. The other thread's page is
  // freed when that thread ends.
  std::thread([&] { seenElsewhere = CBlockCache::TakePage(); CBlockCache::GivePage(seenElsewhere); }).join();
  EXPECT_NE(seenElsewhere, page) << "another thread has its own cache";

  EXPECT_EQ(CBlockCache::TakePage(), page);
  EXPECT_EQ(CBlockCache::CachedBytes(), 0u);
  CBlockCache::GivePage(page);
}

TEST_F(BlockCache, KeepsNoMoreThanItsLimit) {
  std::vector<void*> pages;
  // 19 pages: the first 16 given back fill the 32 MiB, and the last three are freed.
  for (size_t i = 0; i < CBlockCache::THREAD_CACHE_BYTES / PAGE + 3; ++i) pages.push_back(CBlockCache::TakePage());
  for (void* page : pages) CBlockCache::GivePage(page);
  EXPECT_EQ(CBlockCache::CachedBytes(), CBlockCache::THREAD_CACHE_BYTES);

  // A stack block that would pass the limit is freed, not kept.
  void* stack = std::malloc(CBlockCache::STACK_BLOCK_MIN_BYTES);
  ASSERT_NE(stack, nullptr);
  CBlockCache::GiveStack(stack, CBlockCache::STACK_BLOCK_MIN_BYTES);
  EXPECT_EQ(CBlockCache::CachedBytes(), CBlockCache::THREAD_CACHE_BYTES);
}

TEST_F(BlockCache, KeepsTheLargerStackBlockAndHandsItOutOnlyWhenLargeEnough) {
  const size_t small = CBlockCache::STACK_BLOCK_MIN_BYTES;
  void* smallBlock = std::malloc(small);
  void* largeBlock = std::malloc(4 * small);
  ASSERT_TRUE(smallBlock != nullptr && largeBlock != nullptr);
  CBlockCache::GiveStack(smallBlock, small);
  CBlockCache::GiveStack(largeBlock, 4 * small);
  EXPECT_EQ(CBlockCache::CachedBytes(), 4 * small) << "the smaller block is freed";

  size_t bytes = 0;
  // 2 MiB is more than the 1 MiB kept, so nothing is handed out. The request for 512 KiB below
  // gets the whole 1 MiB block.
  EXPECT_EQ(CBlockCache::TakeStack(8 * small, bytes), nullptr);
  EXPECT_EQ(CBlockCache::CachedBytes(), 4 * small);
  EXPECT_EQ(CBlockCache::TakeStack(2 * small, bytes), largeBlock);
  EXPECT_EQ(bytes, 4 * small);
  EXPECT_EQ(CBlockCache::CachedBytes(), 0u);
  // Taking the block made this test its owner.
  std::free(largeBlock);
}

// One element per three units: an index of several heap pages.
std::u16string ManyElements(int32_t count) {
  // No element is closed, so the open names pile up, which is what makes the name stack deep.
  std::u16string text;
  for (int32_t i = 0; i < count; ++i) text += u"<a>";
  return text;
}

TEST_F(BlockCache, TheNextLargeParseReusesThePagesOfTheLast) {
  const std::u16string text = ManyElements(3 * INDEX_PAGE_RECORDS);
  std::vector<const ElementRecord*> firstPages;
  size_t stackBytes = 0; // the deep name stack's room, given back when its parse ends
  {
    CXmlDocument document(text.c_str());
    stackBytes = CBlockCache::CachedBytes();
    const ElementIndex& index = CXmlDocumentTestAccess::Index(document);
    // The addresses are noted while the document lives, because its end gives the pages back.
    // capacity - 1 shifted down is the number of the last page.
    for (int32_t page = 0; page <= (index.capacity - 1) >> INDEX_PAGE_SHIFT; ++page)
      firstPages.push_back(index.pages[page]);
  }
  EXPECT_GT(stackBytes, 0u);
  EXPECT_EQ(CBlockCache::CachedBytes(), firstPages.size() * PAGE + stackBytes);

  CXmlDocument again(text.c_str());
  EXPECT_EQ(CheckIndexInvariants(again), "");
  EXPECT_EQ(CBlockCache::CachedBytes(), stackBytes) << "every page came back from the cache";
  const ElementIndex& index = CXmlDocumentTestAccess::Index(again);
  for (const ElementRecord* page : firstPages) {
    bool found = false;
    // Pages may come back in another order, so each one is looked for in all slots.
    for (int32_t slot = 0; slot < index.pageSlots; ++slot) found |= index.pages[slot] == page;
    EXPECT_TRUE(found);
  }
}

TEST_F(BlockCache, SmallParsesInARowFreeTheCache) {
  CXmlDocument small;
  { CXmlDocument large(ManyElements(INDEX_PAGE_RECORDS).c_str()); }
  ASSERT_GT(CBlockCache::CachedBytes(), 0u);

  for (int32_t parse = 0; parse < CBlockCache::IDLE_PARSES; ++parse) small.SetText(u"<Item ChangType=\"2\"/>");
  EXPECT_GT(CBlockCache::CachedBytes(), 0u) << "kept while within the idle limit";
  // The 257th small parse in a row, one past the limit.
  small.SetText(u"<Item/>");
  EXPECT_EQ(CBlockCache::CachedBytes(), 0u);
}

TEST_F(BlockCache, TakingABlockRestartsTheIdleCount) {
  const std::u16string text = ManyElements(INDEX_PAGE_RECORDS);
  CXmlDocument small;
  { CXmlDocument large(text.c_str()); }
  // 512 small parses run in all. The large one in between takes its page from the cache and later
  // gives it back, and both restart the count, so neither run of 256 passes the limit.
  for (int32_t parse = 0; parse < CBlockCache::IDLE_PARSES; ++parse) small.SetText(u"<a/>");
  { CXmlDocument large(text.c_str()); }
  for (int32_t parse = 0; parse < CBlockCache::IDLE_PARSES; ++parse) small.SetText(u"<a/>");
  EXPECT_GT(CBlockCache::CachedBytes(), 0u);
}

} // namespace
