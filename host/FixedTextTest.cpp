#include "host/FixedText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Slot widths around the eight-unit blocks of the vector paths, and the
// record's own widths. Every buffer is allocated at its exact size, so that
// the address sanitizer sees any read or write past it.
const size_t WIDTHS[] = {1, 2, 7, 8, 9, 15, 16, 17, 32, 64, 576};

// A unit of the text at `place`: never zero, and across the signed range the
// vector compares see.
char16_t TextUnit(size_t place) { return static_cast<char16_t>(place % 3 == 0 ? 0x8000 + place : u'a' + place % 26); }

// A slot of `width` units holding text up to `terminator` (no zero when it is
// the width), then units that are not zero.
std::unique_ptr<char16_t[]> SourceSlot(size_t width, size_t terminator) {
  auto slot = std::make_unique<char16_t[]>(width);
  for (size_t i = 0; i < width; ++i) slot[i] = i == terminator ? 0 : i < terminator ? TextUnit(i) : u'~';
  return slot;
}

// `slot` holds the first `count` units of the text and zeros to its width.
::testing::AssertionResult HoldsText(const char16_t* slot, size_t width, size_t count) {
  for (size_t i = 0; i < width; ++i) {
    const char16_t expected = i < count ? TextUnit(i) : 0;
    if (slot[i] != expected) return ::testing::AssertionFailure() << "unit " << i << " is " << int(slot[i]);
  }
  return ::testing::AssertionSuccess();
}

TEST(FixedText, SlotTextEndsAtTheTerminatorOrBeforeTheLastUnit) {
  EXPECT_TRUE(SlotText(nullptr, 0).empty());
  for (const size_t width : WIDTHS) {
    for (size_t terminator = 0; terminator <= width; ++terminator) {
      const auto slot = SourceSlot(width, terminator);
      const std::u16string_view text = SlotText(slot.get(), width);
      EXPECT_EQ(text.data(), slot.get());
      ASSERT_EQ(text.size(), std::min(terminator, width - 1)) << "width " << width << " zero at " << terminator;
    }
  }
}

TEST(FixedText, FillSlotWritesTheTextAndZerosEveryUnitAfterIt) {
  for (const size_t width : WIDTHS) {
    for (size_t terminator = 0; terminator <= width; ++terminator) {
      const auto from = SourceSlot(width, terminator);
      auto to = std::make_unique<char16_t[]>(width);
      std::fill_n(to.get(), width, char16_t{0xEEEE});
      FillSlot(to.get(), from.get(), width);
      ASSERT_TRUE(HoldsText(to.get(), width, std::min(terminator, width - 1)))
          << "width " << width << " zero at " << terminator;
    }
  }
}

// The text is read only up to its terminator or width - 1 units: a text of
// exactly width - 1 units has no terminator at all.
TEST(FixedText, FillSlotWithTextReadsNoFurtherThanItNeeds) {
  for (const size_t width : WIDTHS) {
    for (size_t length = 0; length <= width + 1; ++length) {
      const bool bTerminated = length < width - 1;
      auto text = std::make_unique<char16_t[]>(bTerminated ? length + 1 : width - 1);
      for (size_t i = 0; i < std::min(length, width - 1); ++i) text[i] = TextUnit(i);
      if (bTerminated) text[length] = 0;
      auto slot = std::make_unique<char16_t[]>(width);
      std::fill_n(slot.get(), width, char16_t{0xEEEE});
      FillSlotWithText(slot.get(), width, text.get());
      ASSERT_TRUE(HoldsText(slot.get(), width, std::min(length, width - 1)))
          << "width " << width << " text of " << length;
    }
  }
}

} // namespace
