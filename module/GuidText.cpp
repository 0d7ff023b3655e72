#include "module/GuidText.h"

#include <array>
#include <cstring>

namespace {

// The two digits of every byte value, high digit first: a byte is written as
// one 4-byte copy instead of two shifts, masks and lookups.
constexpr auto BYTE_DIGITS = [] {
  constexpr char16_t digits[] = u"0123456789ABCDEF";
  std::array<char16_t, 512> pairs{};
  for (size_t value = 0; value < 256; ++value) {
    pairs[2 * value] = digits[value >> 4];
    pairs[2 * value + 1] = digits[value & 0xF];
  }
  return pairs;
}();

char16_t* WriteByte(char16_t* out, uint32_t value) {
  std::memcpy(out, &BYTE_DIGITS[2 * (value & 0xFF)], 2 * sizeof(char16_t));
  return out + 2;
}

} // namespace

void GuidToText(const platform::GUID& guid, char16_t* out) {
  out = WriteByte(out, guid.Data1 >> 24);
  out = WriteByte(out, guid.Data1 >> 16);
  out = WriteByte(out, guid.Data1 >> 8);
  out = WriteByte(out, guid.Data1);
  *out++ = u'-';
  out = WriteByte(out, guid.Data2 >> 8u);
  out = WriteByte(out, guid.Data2);
  *out++ = u'-';
  out = WriteByte(out, guid.Data3 >> 8u);
  out = WriteByte(out, guid.Data3);
  *out++ = u'-';
  out = WriteByte(out, guid.Data4[0]);
  out = WriteByte(out, guid.Data4[1]);
  *out++ = u'-';
  for (int i = 2; i < 8; ++i) out = WriteByte(out, guid.Data4[i]);
  *out = 0;
}
