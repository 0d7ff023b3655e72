/*
 * Renders a GUID as text with one fixed-width hexadecimal writer, each call handing back the
 * position where the next character goes.
 */
#include "module/GuidText.h"

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

char16_t* WriteHex(char16_t* out, uint32_t value, int digits) {
  // Highest digit first: four digits shift by 12, 8, 4, 0.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *out++ = kHexDigits[(value >> shift) & 0xF];
  return out;
}

} // namespace

void GuidToText(const platform::GUID& guid, char16_t* out) {
  out = WriteHex(out, guid.Data1, 8);
  *out++ = u'-';
  out = WriteHex(out, guid.Data2, 4);
  *out++ = u'-';
  out = WriteHex(out, guid.Data3, 4);
  *out++ = u'-';
  for (int i = 0; i < 8; ++i) {
    if (i == 2) *out++ = u'-';
    out = WriteHex(out, guid.Data4[i], 2);
  }
  *out = 0;
}
