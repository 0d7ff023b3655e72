#include "xml/PageReserve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "platform/PageMemoryProbe.h"
#include "xml/HeapBlocks.h"

namespace {

constexpr size_t KIB = 1024;
constexpr size_t MIB = 1024 * KIB;
constexpr size_t CAP = CPageReserve::RESERVE_CAP_BYTES;

// Every test starts from an empty reserve: others in this process parse large
// texts and leave blocks in it.
class PageReserve : public testing::Test {
 protected:
  void SetUp() override { CPageReserve::Release(); }
  void TearDown() override { CPageReserve::Release(); }
};

// A kept block is reused by a take of at least its pages and at most twice
// its pages' worth, and comes back whole whatever size it was taken for.
TEST_F(PageReserve, ATakeReusesAKeptBlockThatFits) {
  struct {
    size_t kept;
    size_t asked;
    bool reused;
  } const cases[] = {
      {1 * MIB, 1 * MIB, true},          {1 * MIB, 1 * MIB - 100, true}, // the same pages
      {1 * MIB, 1 * MIB + 1, false},     {4 * MIB, 2 * MIB, true},       // exactly half
      {4 * MIB, 2 * MIB - 4 * KIB, false}, {4 * MIB, 1 * MIB, false},
      {256 * KIB, 128 * KIB, true},
  };
  for (const auto& c : cases) {
    void* const kept = CPageReserve::Take(c.kept);
    std::memset(kept, 0x77, c.kept);
    CPageReserve::Give(kept, c.kept);
    ASSERT_EQ(CPageReserve::ReservedBytes(), c.kept);

    auto* const block = static_cast<unsigned char*>(CPageReserve::Take(c.asked));
    EXPECT_EQ(block == kept, c.reused) << c.kept << " kept, " << c.asked << " asked";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u);
    EXPECT_EQ(CPageReserve::ReservedBytes(), c.reused ? 0 : c.kept) << c.kept << " kept, " << c.asked << " asked";
    block[0] = 1;
    block[c.asked - 1] = 2;
    CPageReserve::Give(block, c.asked);
    EXPECT_EQ(CPageReserve::ReservedBytes(), c.reused ? c.kept : c.kept + ((c.asked + 4095) & ~size_t{4095}))
        << "a reused block comes back with all of its pages";
    CPageReserve::Release();
    EXPECT_EQ(CPageReserve::ReservedBytes(), 0u);
    EXPECT_FALSE(platform::IsMapped(kept));
    EXPECT_FALSE(platform::IsMapped(static_cast<unsigned char*>(kept) + c.kept - 1));
  }
}

TEST_F(PageReserve, TheSmallestFittingBlockIsReused) {
  void* const large = CPageReserve::Take(3 * MIB);
  void* const small = CPageReserve::Take(2 * MIB);
  CPageReserve::Give(large, 3 * MIB);
  CPageReserve::Give(small, 2 * MIB);
  void* const block = CPageReserve::Take(1536 * KIB);
  EXPECT_EQ(block, small);
  CPageReserve::Give(block, 1536 * KIB);
  EXPECT_EQ(CPageReserve::ReservedBytes(), 5 * MIB);
}

// Beyond the cap, freed blocks leave the process at once; the kept ones leave
// it when the reserve is given back.
TEST_F(PageReserve, TheReserveKeepsNoMoreThanItsCap) {
  constexpr size_t BLOCK = 1536 * KIB;
  std::vector<unsigned char*> blocks;
  for (size_t taken = 0; taken < CAP + 4 * BLOCK; taken += BLOCK)
    blocks.push_back(static_cast<unsigned char*>(CPageReserve::Take(BLOCK)));
  for (unsigned char* block : blocks) CPageReserve::Give(block, BLOCK);

  const size_t keptBlocks = CAP / BLOCK;
  EXPECT_EQ(CPageReserve::ReservedBytes(), keptBlocks * BLOCK);
  for (size_t at = 0; at < blocks.size(); ++at) {
    EXPECT_EQ(platform::IsMapped(blocks[at]), at < keptBlocks) << at;
    EXPECT_EQ(platform::IsMapped(blocks[at] + BLOCK - 1), at < keptBlocks) << at;
  }
  void* const tooLarge = CPageReserve::Take(CAP + 1);
  CPageReserve::Give(tooLarge, CAP + 1);
  EXPECT_FALSE(platform::IsMapped(tooLarge));

  CPageReserve::Release();
  EXPECT_EQ(CPageReserve::ReservedBytes(), 0u);
  for (unsigned char* block : blocks) EXPECT_FALSE(platform::IsMapped(block));
}

// A block freed into a full reserve takes the place of smaller kept blocks
// when they make room for it, and never of larger ones.
TEST_F(PageReserve, ALargerFreedBlockDisplacesSmallerOnesFromAFullReserve) {
  std::vector<void*> small;
  for (size_t kept = 0; kept < CAP; kept += MIB) small.push_back(CPageReserve::Take(MIB));
  void* const large = CPageReserve::Take(3 * MIB);
  void* const larger = CPageReserve::Take(CAP);
  for (void* block : small) CPageReserve::Give(block, MIB);
  ASSERT_EQ(CPageReserve::ReservedBytes(), CAP);

  CPageReserve::Give(large, 3 * MIB);
  EXPECT_EQ(CPageReserve::ReservedBytes(), CAP);
  EXPECT_TRUE(platform::IsMapped(large));
  EXPECT_EQ(std::count_if(small.begin(), small.end(), [](void* block) { return platform::IsMapped(block); }), 5);

  void* const smallAgain = CPageReserve::Take(MIB);
  CPageReserve::Give(smallAgain, MIB);
  EXPECT_EQ(CPageReserve::ReservedBytes(), CAP);
  EXPECT_TRUE(platform::IsMapped(large)) << "a smaller block does not displace a larger one";

  CPageReserve::Give(larger, CAP);
  EXPECT_EQ(CPageReserve::ReservedBytes(), CAP);
  EXPECT_TRUE(platform::IsMapped(larger));
  EXPECT_FALSE(platform::IsMapped(large));
  for (void* block : small) EXPECT_FALSE(platform::IsMapped(block));
}

// A reused block larger than asked grows in place into its own pages, and
// goes back to the reserve whole.
TEST_F(PageReserve, AReusedBlockGrowsInPlaceIntoItsOwnPages) {
  if (!CHeapBlocks::FromPages(MIB)) GTEST_SKIP() << "the engine's blocks are all the C heap's in this build";
  const size_t heldBefore = CHeapBlocks::HeldBytes();
  void* const kept = CPageReserve::Take(2 * MIB);
  CPageReserve::Give(kept, 2 * MIB);

  size_t bytes = 1100 * KIB;
  auto* block = static_cast<unsigned char*>(CHeapBlocks::Take(bytes));
  ASSERT_EQ(block, kept);
  std::memset(block, 0x3C, bytes);
  for (size_t next : {1500 * KIB, 2 * MIB, 2 * MIB + 1}) {
    const bool inPlace = next <= 2 * MIB;
    auto* const grown = static_cast<unsigned char*>(CHeapBlocks::Resize(block, bytes, next));
    EXPECT_EQ(grown == block, inPlace) << next;
    EXPECT_EQ(grown[0], 0x3C);
    EXPECT_EQ(grown[bytes - 1], 0x3C);
    EXPECT_EQ(CHeapBlocks::HeldBytes() - heldBefore, next);
    std::memset(grown + bytes, 0x3C, next - bytes);
    block = grown;
    bytes = next;
  }
  EXPECT_EQ(CPageReserve::ReservedBytes(), 2 * MIB) << "the block it left, whole";
  CHeapBlocks::Give(block, bytes);
  EXPECT_EQ(CHeapBlocks::HeldBytes(), heldBefore);
  EXPECT_EQ(CPageReserve::ReservedBytes(), 2 * MIB + 2 * MIB + 4 * KIB);
}

// Threads taking and giving blocks at once each get a block of their own, and
// the reserve's count stays that of the blocks it holds.
TEST_F(PageReserve, ConcurrentTakesAndGivesKeepTheCountsExact) {
  constexpr int32_t THREADS = 12;
  constexpr int32_t ROUNDS = 200;
  constexpr size_t BLOCK = 1 * MIB;
  const size_t heldBefore = CHeapBlocks::HeldBytes();
  std::vector<int32_t> clashes(THREADS, 0);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < THREADS; ++t) {
    threads.emplace_back([&clashes, t] {
      const auto tag = static_cast<unsigned char>(t + 1);
      for (int32_t round = 0; round < ROUNDS; ++round) {
        // Through the engine's own blocks every other round, so that the
        // held count is shared as well.
        const size_t bytes = BLOCK - static_cast<size_t>(round % 3) * 1000; // the same pages
        auto* const block = static_cast<unsigned char*>(round % 2 == 0 ? CHeapBlocks::Take(bytes)
                                                                       : CPageReserve::Take(bytes));
        std::memset(block, tag, bytes);
        std::this_thread::yield();
        if (block[0] != tag || block[bytes / 2] != tag || block[bytes - 1] != tag) ++clashes[t];
        if (round % 2 == 0) {
          CHeapBlocks::Give(block, bytes);
        } else {
          CPageReserve::Give(block, bytes);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int32_t t = 0; t < THREADS; ++t) EXPECT_EQ(clashes[t], 0) << "thread " << t << " shared a block";
  EXPECT_EQ(CHeapBlocks::HeldBytes(), heldBefore);

  // What the count says is kept can be taken back, block by block.
  const size_t reserved = CPageReserve::ReservedBytes();
  EXPECT_GT(reserved, 0u);
  EXPECT_LE(reserved, CAP);
  EXPECT_EQ(reserved % BLOCK, 0u);
  std::vector<void*> taken;
  for (size_t left = reserved; left > 0; left -= BLOCK) {
    taken.push_back(CPageReserve::Take(BLOCK));
    EXPECT_EQ(CPageReserve::ReservedBytes(), left - BLOCK);
  }
  for (void* block : taken) CPageReserve::Give(block, BLOCK);
  EXPECT_EQ(CPageReserve::ReservedBytes(), reserved);
  CHeapBlocks::ReleaseReserve();
  EXPECT_EQ(CHeapBlocks::ReservedBytes(), 0u);
}

TEST_F(PageReserve, NoBlockThrows) {
  for (size_t bytes : {size_t{0}, SIZE_MAX, SIZE_MAX - 4096 + 2})
    EXPECT_THROW(CPageReserve::Take(bytes), std::bad_alloc) << bytes;
  CPageReserve::Give(nullptr, MIB);
  EXPECT_EQ(CPageReserve::ReservedBytes(), 0u);
}

} // namespace
