// SAString::Format: printf rules over UTF-16, for the conversions listed in
// SAString.h. Values arrive typed (SAFormatArg), so nothing is read that the
// caller did not pass.
#include <stdexcept>

#include "saclient/SAString.h"

namespace {

// A width or precision above this is taken as a broken format, not as a
// request for megabytes of padding.
constexpr size_t MAX_FIELD_WIDTH = 1 << 16;

// One parsed conversion. The defaults stand for whatever the format leaves out.
struct CConversionSpec {
  bool m_bLeftAlign = false;
  bool m_bPlus = false;
  bool m_bSpace = false;
  bool m_bAlternate = false;
  bool m_bZeroPad = false;
  size_t m_nWidth = 0;
  // Kept apart from the value because "%.0d" and "%d" differ: for 0 the first prints nothing, the
  // second "0". A '.' without digits counts as precision 0.
  bool m_bHasPrecision = false;
  size_t m_nPrecision = 0;
  unsigned m_nBits = 32; // integer width named by the length modifier
  char16_t m_chConversion = 0;
};

[[noreturn]] void Fail(const char* reason) { throw std::invalid_argument(reason); }

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// Yields 0 when there are no digits. The limit is checked after every digit, so the value stays
// below 655370 and cannot overflow, however long the digit run.
size_t ReadNumber(const char16_t*& cursor) {
  size_t value = 0;
  while (IsDigit(*cursor)) {
    value = value * 10 + static_cast<size_t>(*cursor - u'0');
    if (value > MAX_FIELD_WIDTH) Fail("SAString::Format: width or precision too large");
    ++cursor;
  }
  return value;
}

// Reads the conversion after a '%'; `cursor` is left after its conversion unit.
CConversionSpec ReadSpec(const char16_t*& cursor) {
  CConversionSpec spec;
  // Flags may come in any order and repeat. A leading 0 is consumed here as a flag, so "%08X"
  // gives zero padding and width 8.
  for (;; ++cursor) {
    if (*cursor == u'-') spec.m_bLeftAlign = true;
    else if (*cursor == u'+') spec.m_bPlus = true;
    else if (*cursor == u' ') spec.m_bSpace = true;
    else if (*cursor == u'#') spec.m_bAlternate = true;
    else if (*cursor == u'0') spec.m_bZeroPad = true;
    else break;
  }
  spec.m_nWidth = ReadNumber(cursor);
  if (*cursor == u'.') {
    ++cursor;
    spec.m_bHasPrecision = true;
    spec.m_nPrecision = ReadNumber(cursor);
  }
  // The two-letter modifiers are tested first, since otherwise "hh" would match as "h" and leave
  // an 'h' as the conversion.
  if (cursor[0] == u'h' && cursor[1] == u'h') { spec.m_nBits = 8; cursor += 2; }
  else if (cursor[0] == u'h') { spec.m_nBits = 16; cursor += 1; }
  else if (cursor[0] == u'l' && cursor[1] == u'l') { spec.m_nBits = 64; cursor += 2; }
  else if (cursor[0] == u'l') { spec.m_nBits = 64; cursor += 1; }
  // Must come before the increment below, which would otherwise step over the terminating zero and
  // let FormatArgs read past the format.
  if (*cursor == 0) Fail("SAString::Format: the format ends inside a conversion");
  spec.m_chConversion = *cursor++;
  return spec;
}

void Pad(std::u16string& out, size_t count, char16_t unit) { out.append(count, unit); }

// Writes `body` (sign, prefix, digits or text) aligned within the conversion's width;
// zero padding goes between `prefixLength` units of the body and the rest.
void WriteField(std::u16string& out, const CConversionSpec& spec, std::u16string_view body,
                size_t prefixLength, bool zeroPad) {
  // A body wider than the field is written whole; the comparison keeps the unsigned subtraction
  // from wrapping.
  const size_t padding = spec.m_nWidth > body.size() ? spec.m_nWidth - body.size() : 0;
  if (spec.m_bLeftAlign) {
    out.append(body);
    Pad(out, padding, u' ');
  } else if (zeroPad) {
    // For "%05d" of -42 the body is "-42" with prefix length 1 and padding 2, giving "-0042".
    out.append(body.substr(0, prefixLength));
    Pad(out, padding, u'0');
    out.append(body.substr(prefixLength));
  } else {
    Pad(out, padding, u' ');
    out.append(body);
  }
}

// A negative value is widened with its sign bits, so -1 becomes 64 one bits and "%lu" prints
// 18446744073709551615.
uint64_t AsUnsigned(const SAFormatArg& arg) {
  if (arg.GetKind() == SAFormatArg::Kind::Text) Fail("SAString::Format: a text given for an integer conversion");
  return arg.GetKind() == SAFormatArg::Kind::Signed ? static_cast<uint64_t>(arg.Signed()) : arg.Unsigned();
}

// 64 bits are handled apart because shifting a 64-bit value by 64 is undefined.
uint64_t Truncate(uint64_t value, unsigned bits) {
  return bits >= 64 ? value : value & ((uint64_t{1} << bits) - 1);
}

// Expects a value already cut to `bits`. With 8 bits, 200 is 0xC8; flipping the sign bit gives 72,
// and subtracting 128 gives -56.
int64_t SignExtend(uint64_t value, unsigned bits) {
  if (bits >= 64) return static_cast<int64_t>(value);
  const uint64_t signBit = uint64_t{1} << (bits - 1);
  return static_cast<int64_t>((value ^ signBit) - signBit);
}

void WriteInteger(std::u16string& out, const CConversionSpec& spec, const SAFormatArg& arg) {
  const uint64_t raw = Truncate(AsUnsigned(arg), spec.m_nBits);
  const char16_t conversion = spec.m_chConversion;
  const bool isSigned = conversion == u'd' || conversion == u'i';
  unsigned base = 10;
  if (conversion == u'x' || conversion == u'X') base = 16;
  else if (conversion == u'o') base = 8;

  std::u16string body;
  uint64_t magnitude = raw;
  if (isSigned) {
    const int64_t value = SignExtend(raw, spec.m_nBits);
    // Negated as unsigned because the lowest int64_t has no positive counterpart.
    magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    if (value < 0) body.push_back(u'-');
    else if (spec.m_bPlus) body.push_back(u'+');
    else if (spec.m_bSpace) body.push_back(u' ');
  } else if (spec.m_bAlternate && base == 16 && raw != 0) {
    body.append(conversion == u'X' ? u"0X" : u"0x");
  }
  const size_t prefixLength = body.size();

  const char16_t* digitSet = conversion == u'X' ? u"0123456789ABCDEF" : u"0123456789abcdef";
  // Digits are collected lowest first and copied out backwards. Base 8 needs the most, 22 for 64
  // bits.
  char16_t digits[64];
  size_t count = 0;
  // Zero produces no digits here; the minimum below supplies its "0".
  for (uint64_t rest = magnitude; rest != 0; rest /= base) digits[count++] = digitSet[rest % base];
  size_t minimum = spec.m_bHasPrecision ? spec.m_nPrecision : 1;
  // "%#o" of 8 has digits "10", so the minimum becomes 3 and the result "010". For 0 the default
  // minimum of 1 already exceeds the count, so no second zero is added.
  if (spec.m_bAlternate && base == 8 && minimum <= count) minimum = count + 1; // a leading 0
  if (count < minimum) Pad(body, minimum - count, u'0');
  while (count > 0) body.push_back(digits[--count]);

  // A precision switches zero padding off: "%08.3d" of 5 gives five spaces and "005".
  WriteField(out, spec, body, prefixLength, spec.m_bZeroPad && !spec.m_bHasPrecision);
}

void WriteText(std::u16string& out, const CConversionSpec& spec, const SAFormatArg& arg) {
  if (arg.GetKind() != SAFormatArg::Kind::Text) Fail("SAString::Format: a number given for %s");
  std::u16string_view text = arg.Text();
  if (spec.m_bHasPrecision && text.size() > spec.m_nPrecision) text = text.substr(0, spec.m_nPrecision);
  // The 0 flag has no effect on texts; they are padded with spaces.
  WriteField(out, spec, text, 0, false);
}

void WriteUnit(std::u16string& out, const CConversionSpec& spec, const SAFormatArg& arg) {
  // Keeps the low 16 bits; the length modifier is not consulted.
  const char16_t unit = static_cast<char16_t>(AsUnsigned(arg));
  WriteField(out, spec, std::u16string_view(&unit, 1), 0, false);
}

} // namespace

SAString& SAString::FormatArgs(const char16_t* format, std::initializer_list<SAFormatArg> args) {
  // Built aside so that a throw leaves the old text intact, and so that an argument viewing this
  // string's own text stays valid until the end.
  std::u16string out;
  const SAFormatArg* next = args.begin();
  for (const char16_t* cursor = format ? format : u""; *cursor != 0;) {
    if (*cursor != u'%') {
      out.push_back(*cursor++);
      continue;
    }
    ++cursor;
    const CConversionSpec spec = ReadSpec(cursor);
    // Handled before a value is fetched, so "%%" uses none up.
    if (spec.m_chConversion == u'%') {
      out.push_back(u'%');
      continue;
    }
    if (next == args.end()) Fail("SAString::Format: more conversions than values");
    const SAFormatArg& arg = *next++;
    switch (spec.m_chConversion) {
    case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
      WriteInteger(out, spec, arg);
      break;
    case u's':
      WriteText(out, spec, arg);
      break;
    case u'c':
      WriteUnit(out, spec, arg);
      break;
    default:
      Fail("SAString::Format: unsupported conversion");
    }
  }
  m_strText = std::move(out);
  return *this;
}
