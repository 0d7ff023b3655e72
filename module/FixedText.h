// Bounded reading and copying of fixed-width UTF-16 text slots.
//
// A slot is read up to its terminator or its width, whichever comes first. A
// slot that is full without a zero is taken as its width minus one units, like
// every other copy into a fixed buffer, and is never read past.
#pragma once

#include <cstddef>
#include <string_view>

// The text of a slot of `width` units.
inline std::u16string_view SlotText(const char16_t* slot, size_t width) {
  size_t length = 0;
  while (length + 1 < width && slot[length] != 0) ++length;
  return std::u16string_view(slot, length);
}

template <size_t Width>
std::u16string_view SlotText(const char16_t (&slot)[Width]) {
  return SlotText(slot, Width);
}

// Copies `text` into a slot of `width` units, cut to width - 1 and terminated.
// Units after the terminator are left as they are.
inline void CopyToSlot(char16_t* slot, size_t width, std::u16string_view text) {
  if (width == 0) return;
  const size_t count = text.size() < width - 1 ? text.size() : width - 1;
  text.copy(slot, count);
  slot[count] = 0;
}

template <size_t Width>
void CopyToSlot(char16_t (&slot)[Width], std::u16string_view text) {
  CopyToSlot(slot, Width, text);
}
