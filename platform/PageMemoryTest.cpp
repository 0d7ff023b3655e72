/*
 * Takes blocks of several sizes, checks their alignment, zero fill and both end bytes, then gives
 * each back and asks IsMapped whether its pages left the process.
 */
#include "platform/PageMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "platform/PageMemoryProbe.h"

namespace {

constexpr uintptr_t PAGE = 4096;

using platform::IsMapped;

TEST(PageMemory, BlocksAreWholeZeroedPagesGivenBackAtOnce) {
  for (size_t bytes : {size_t{1}, size_t{PAGE}, size_t{256 * 1024 + 1}, size_t{4 << 20}}) {
    auto* const block = static_cast<unsigned char*>(platform::TakePages(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % PAGE, 0u) << bytes;
    bool zero = true;
    for (size_t i = 0; i < bytes; ++i) zero = zero && block[i] == 0;
    EXPECT_TRUE(zero) << bytes;
    block[0] = 1;
    block[bytes - 1] = 2;
    platform::GivePages(block, bytes);
    EXPECT_FALSE(IsMapped(block)) << bytes << ": the first page left the process";
    EXPECT_FALSE(IsMapped(block + bytes - 1)) << bytes << ": the last page left the process";
  }
  platform::GivePages(nullptr, PAGE);
}

TEST(PageMemory, NoSuchBlockThrows) {
  // With a 64-bit size_t the last size is 2^64 - 4095, the smallest that wraps to 0 when 4095 is
  // added to round it up to a page.
  for (size_t bytes : {size_t{0}, SIZE_MAX, SIZE_MAX / 2 + 1, SIZE_MAX - PAGE + 2})
    EXPECT_THROW(platform::TakePages(bytes), std::bad_alloc) << bytes;
}

} // namespace
