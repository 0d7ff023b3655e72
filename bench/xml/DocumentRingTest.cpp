/*
 * Checks that a ring serves separate copies of one text in a shuffled order that repeats on the
 * next lap, that the copy count follows the size of the text, and that zero copies are refused.
 * The lap test records the address of each copy it is handed and holds the second lap against that
 * record.
 */
#include "bench/xml/DocumentRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

TEST(DocumentRing, EveryCopyOnceALapEachAtItsOwnAddressAndEqualToTheText) {
  const BenchDocument typical = MakeTypicalDocument();
  constexpr size_t COPIES = 37;
  DocumentRing ring(typical, COPIES);
  ASSERT_EQ(ring.Copies(), COPIES);

  std::set<const void*> texts;
  std::vector<const BenchDocument*> lap;
  for (size_t i = 0; i < COPIES; ++i) {
    const BenchDocument& copy = ring.Next();
    lap.push_back(&copy);
    EXPECT_EQ(copy.m_strUtf8, typical.m_strUtf8);
    EXPECT_EQ(copy.m_strUtf16, typical.m_strUtf16);
    EXPECT_EQ(copy.m_expected, typical.m_expected);
    EXPECT_NE(copy.m_strUtf8.data(), typical.m_strUtf8.data());
    texts.insert(copy.m_strUtf8.data());
    texts.insert(copy.m_strUtf16.data());
  }
  // The set drops duplicates, so 37 copies with two text buffers apiece must leave 74 addresses.
  EXPECT_EQ(texts.size(), 2 * COPIES) << "two copies share a text";

  // The next lap visits the same copies in the same order.
  for (size_t i = 0; i < COPIES; ++i) EXPECT_EQ(&ring.Next(), lap[i]) << "at " << i;

  // Not in the order they were allocated: some step goes backwards in memory.
  bool bBackwards = false;
  // One falling address is enough; a ring left in ascending order of address would keep the flag
  // false.
  for (size_t i = 1; i < COPIES; ++i) bBackwards |= lap[i]->m_strUtf8.data() < lap[i - 1]->m_strUtf8.data();
  EXPECT_TRUE(bBackwards);
}

TEST(DocumentRing, CopiesOfSmallTextsAreFixedAndOfLargeOnesReachTheRingBytes) {
  const struct {
    size_t m_nBytes;
    size_t m_nCopies;
  } cases[] = {
      {38, COLD_RING_COPIES},
      {1698, COLD_RING_COPIES},
      {COLD_RING_BYTES / COLD_RING_COPIES, COLD_RING_COPIES},
      {COLD_RING_BYTES / COLD_RING_COPIES + 1, 4096}, // 4,095 copies would fall short of the ring bytes
      {size_t{1} << 20, 64},
      {(size_t{1} << 20) + 100, 64},
      {size_t{16} << 20, 4},
      {COLD_RING_BYTES * 2, 1},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(ColdRingCopies(test.m_nBytes), test.m_nCopies) << test.m_nBytes << " bytes";
    // Below 16,384 bytes a text, 4,096 copies cannot reach 64 MiB, so the smaller bound applies:
    // 38 bytes give 155,648 in all.
    EXPECT_GE(ColdRingCopies(test.m_nBytes) * test.m_nBytes, std::min(COLD_RING_BYTES, COLD_RING_COPIES * test.m_nBytes));
  }
}

TEST(DocumentRing, RefusesARingWithoutCopies) {
  EXPECT_THROW(DocumentRing(MakeTinyDocument(), 0), std::invalid_argument);
}

} // namespace
} // namespace bench
