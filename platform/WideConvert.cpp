#include "platform/WideConvert.h"

#include <climits>

namespace platform {
namespace {

bool IsCSpace(char16_t unit) { return unit == u' ' || (unit >= 9 && unit <= 13); }

int DigitValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'z') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'Z') return unit - u'A' + 10;
  return 99;
}

} // namespace

int32_t wcstol(const char16_t* text, const char16_t** end, int base) {
  if (end) *end = text;
  if (!text || base < 0 || base == 1 || base > 36) return 0;
  const char16_t* p = text;
  while (IsCSpace(*p)) ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') {
    negative = *p == u'-';
    ++p;
  }
  const bool hexPrefix = p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16;
  if (base == 0) {
    base = hexPrefix ? 16 : (p[0] == u'0' ? 8 : 10);
  }
  if (base == 16 && hexPrefix) p += 2;

  // Accumulate in 64 bits; saturate once beyond the 32-bit range.
  const int64_t limit = negative ? -int64_t(INT32_MIN) : INT32_MAX;
  int64_t value = 0;
  bool overflow = false;
  const char16_t* digitsStart = p;
  for (int digit; (digit = DigitValue(*p)) < base; ++p) {
    if (!overflow) {
      value = value * base + digit;
      if (value > limit) overflow = true;
    }
  }
  if (p == digitsStart) return 0;
  if (end) *end = p;
  if (overflow) return negative ? INT32_MIN : INT32_MAX;
  return static_cast<int32_t>(negative ? -value : value);
}

namespace {

// The decimal case that attribute values and settings take, without the base
// dispatch of wcstol: a few ASCII digits, read once each. Bounded, the text
// ends at `end` as well as at a NUL. `p` is left where the reading stopped.
template <bool BOUNDED>
int32_t Decimal(const char16_t*& p, const char16_t* end) {
  auto unitAt = [end](const char16_t* at) -> char16_t { return BOUNDED && at == end ? char16_t{0} : *at; };
  // Units below '0' wrap around to large values, so one comparison per digit.
  uint32_t digit = static_cast<uint32_t>(unitAt(p)) - u'0';
  bool negative = false;
  if (digit > 9) { // most values begin with their first digit
    while (IsCSpace(unitAt(p))) ++p;
    negative = unitAt(p) == u'-';
    if (negative || unitAt(p) == u'+') ++p;
    digit = static_cast<uint32_t>(unitAt(p)) - u'0';
    if (digit > 9) return 0;
  }
  // 64 bits hold every value up to the limit times ten plus a digit, so the
  // saturation test needs no division.
  const uint64_t limit = negative ? uint64_t{1} << 31 : INT32_MAX;
  uint64_t value = 0;
  do {
    value = value * 10 + digit;
    if (value > limit) {
      ++p;
      return negative ? INT32_MIN : INT32_MAX;
    }
    digit = static_cast<uint32_t>(unitAt(++p)) - u'0';
  } while (digit <= 9);
  return static_cast<int32_t>(negative ? 0 - value : value);
}

} // namespace

int32_t _wtol(const char16_t* text) { return text != nullptr ? Decimal<false>(text, nullptr) : 0; }

int32_t _wtoi(const char16_t* text) { return text != nullptr ? Decimal<false>(text, nullptr) : 0; }

int32_t SpanToInt(const char16_t* text, size_t length, const char16_t** stop) {
  const int32_t value = Decimal<true>(text, text + length);
  if (stop != nullptr) *stop = text;
  return value;
}

} // namespace platform
