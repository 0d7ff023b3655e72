#include "xml/TextUnescaping.h"

#include "platform/WideConvert.h"
#include "xml/EntityTable.h"
#include "xml/Scanner.h"
#include "xml/UnitSearch.h"

namespace {

// A reference body is at most this many units; the ';' must come within one
// unit more after the '&'.
constexpr int32_t REFERENCE_BODY_MAX = 9;

// Looks the folded body up in its bucket; 0 when no entry has that name. Of a
// case pair the later entry is the lowercase standard name, so it wins exactly
// when the reference was written in lowercase.
int32_t LookupEntity(const char16_t* foldedBody, int32_t length, bool writtenInLowercase) {
  if (length > ENTITY_NAME_MAX) return 0;
  int32_t codePoint = 0;
  for (const char16_t* entry = EntityTable[EntityBucket(foldedBody, length)]; *entry != 0;) {
    const int32_t nameLength = entry[0] - u'0';
    if (nameLength == length && CompareNames(foldedBody, entry + 5, length) == 0) {
      codePoint = (entry[1] - u'0') * 1000 + (entry[2] - u'0') * 100 + (entry[3] - u'0') * 10 + (entry[4] - u'0');
      if (!writtenInLowercase) break;
    }
    entry += 5 + nameLength;
  }
  return codePoint;
}

void AppendCodePoint(std::u16string& result, int32_t value) {
  const uint32_t codePoint = static_cast<uint32_t>(value);
  if (codePoint < 0x10000) {
    result.push_back(static_cast<char16_t>(codePoint));
    return;
  }
  const uint32_t offset = codePoint - 0x10000;
  result.push_back(static_cast<char16_t>(0xD800 | ((offset >> 10) & 0x3FF)));
  result.push_back(static_cast<char16_t>(0xDC00 | (offset & 0x3FF)));
}

// `at` points at an '&' with `available` units (the '&' included) before the
// end of the text. Appends the referenced code point and returns the units the
// reference covers, '&' through ';'; returns 0 and appends nothing when the
// '&' stands for itself.
int32_t DecodeReference(const char16_t* at, int32_t available, std::u16string& result) {
  char16_t body[REFERENCE_BODY_MAX + 1];
  int32_t bodyLength = -1;
  bool writtenInLowercase = true;
  for (int32_t k = 1; k < available && k <= REFERENCE_BODY_MAX + 1; ++k) {
    const char16_t unit = at[k];
    if (unit == u';') {
      bodyLength = k - 1;
      break;
    }
    if (unit == 0 || unit >= 0x80 || k == REFERENCE_BODY_MAX + 1) return 0;
    if (unit >= u'A' && unit <= u'Z') {
      body[k - 1] = static_cast<char16_t>(unit + (u'a' - u'A'));
      writtenInLowercase = false;
    } else {
      body[k - 1] = unit;
    }
  }
  if (bodyLength < 0) return 0;
  body[bodyLength] = 0;

  int32_t value;
  if (body[0] == u'#') {
    const bool hexadecimal = body[1] == u'x';
    value = platform::wcstol(body + (hexadecimal ? 2 : 1), nullptr, hexadecimal ? 16 : 10);
  } else {
    value = LookupEntity(body, bodyLength, writtenInLowercase);
  }
  if (value == 0) return 0;
  AppendCodePoint(result, value);
  return bodyLength + 2;
}

// The text from its first '&' (at `plain`, before `length`) on: the units
// before it copied, every reference after it decoded.
std::u16string DecodeReferences(const char16_t* text, int32_t length, int32_t plain) {
  std::u16string result;
  result.reserve(static_cast<size_t>(length));
  result.append(text, static_cast<size_t>(plain));
  for (int32_t i = plain; i < length;) {
    const int32_t covered = DecodeReference(text + i, length - i, result);
    if (covered > 0) {
      i += covered;
    } else {
      result.push_back(u'&');
      ++i;
    }
    // Copy the run up to the next '&' in one piece.
    int32_t runEnd = i;
    while (runEnd < length && text[runEnd] != u'&' && text[runEnd] != 0) ++runEnd;
    result.append(text + i, static_cast<size_t>(runEnd - i));
    if (runEnd == length || text[runEnd] == 0) break;
    i = runEnd;
  }
  return result;
}

} // namespace

std::u16string DecodeMarkupText(const char16_t* text, int32_t length) {
  if (text == nullptr) return std::u16string();
  if (length < 0) length = static_cast<int32_t>(TextLength(text));
  // Most values hold no reference: they are copied as they stand, straight into
  // the caller's string.
  int32_t plain = 0;
  while (plain < length && text[plain] != u'&' && text[plain] != 0) ++plain;
  if (plain == length || text[plain] == 0) return std::u16string(text, static_cast<size_t>(plain));
  return DecodeReferences(text, length, plain);
}
