#include "xml/AttributeLocator.h"

#include <array>

#include "xml/UnitSearch.h"

namespace {

// What each unit below '@' ends inside a start tag. Every unit at or above '@'
// continues a name or an unquoted value, so a letter costs one comparison.
enum TagStop : uint8_t {
  STOP_SPACE = 1 << 0, // white space, skipped before a token
  STOP_NAME = 1 << 1,  // ends an unquoted token outside a value: NUL, white space / = > ?
  STOP_VALUE = 1 << 2, // ends an unquoted value: NUL, white space >
};

constexpr std::array<uint8_t, 64> BuildTagStops() {
  std::array<uint8_t, 64> stops{};
  for (const char unit : {'\t', '\n', '\r', ' '}) stops[static_cast<unsigned char>(unit)] = STOP_SPACE | STOP_NAME | STOP_VALUE;
  for (const char unit : {'/', '=', '?'}) stops[static_cast<unsigned char>(unit)] = STOP_NAME;
  stops['>'] = STOP_NAME | STOP_VALUE;
  stops[0] = STOP_NAME | STOP_VALUE;
  return stops;
}

constexpr std::array<uint8_t, 64> TAG_STOPS = BuildTagStops();

inline bool IsTagStop(char16_t unit, uint8_t stopBits) { return unit < 64 && (TAG_STOPS[unit] & stopBits) != 0; }

// The first unit at or after `at` that ends an unquoted token.
inline const char16_t* SkipToStop(const char16_t* at, uint8_t stopBits) {
  while (!IsTagStop(*at, stopBits)) ++at;
  return at;
}

inline const char16_t* SkipSpace(const char16_t* at) {
  while (IsTagStop(*at, STOP_SPACE)) ++at;
  return at;
}

// The quote that closes the value opened by the quote at `at`, or the end of
// the text.
inline const char16_t* ClosingQuote(const char16_t* text, const char16_t* at) {
  // Values of a unit or two (digits, flags) end before a block search pays off.
  const char16_t quote = *at;
  if (at[1] == quote || at[1] == 0) return at + 1;
  if (at[2] == quote || at[2] == 0) return at + 2;
  const int32_t searchFrom = static_cast<int32_t>(at - text) + 3;
  return text + (quote == u'"' ? FindUnit<u'"'>(text, searchFrom) : FindUnit<u'\''>(text, searchFrom));
}

inline const char16_t* SkipQuoted(const char16_t* text, const char16_t* at) {
  const char16_t* close = ClosingQuote(text, at);
  return *close != 0 ? close + 1 : close;
}

// Past the value that begins at `at`, which is neither white space nor the end
// of the text: quoted, with its closing quote, or unquoted, where one that
// would be empty is the '>' alone.
inline const char16_t* SkipValue(const char16_t* text, const char16_t* at) {
  const char16_t unit = *at;
  if (unit == u'"' || unit == u'\'') return SkipQuoted(text, at);
  return unit == u'>' ? at + 1 : SkipToStop(at + 1, STOP_VALUE);
}

} // namespace

bool LocateAttribute(ScanCursor& cursor, const char16_t* name) {
  const char16_t* const text = cursor.text;
  // The empty name matches no token, since every token has a unit.
  if (name == nullptr) name = u"";

  // Up to the matched name: the tag name, then attribute names, each '=' with
  // the value after it, and stray quoted tokens.
  const char16_t* at = text + cursor.pos;
  const char16_t* lead;
  const char16_t* matchedStart;
  bool tagNamePassed = false;
  cursor.options &= ~CURSOR_READ_APART;
  for (;;) {
    lead = at;
    at = SkipSpace(at);
    const char16_t unit = *at;
    if (unit < u'@') { // every unit that ends a token lies below '@'
      if (unit == 0) {
        cursor.pos = static_cast<int32_t>(at - text);
        return false;
      }
      if (unit == u'"' || unit == u'\'') { // a stray quote: plain units to the markup scan
        cursor.options |= CURSOR_READ_APART;
        at = SkipQuoted(text, at);
        continue;
      }
      if (unit == u'=') {
        at = SkipSpace(at + 1);
        if (*at == 0) {
          cursor.pos = static_cast<int32_t>(at - text);
          return false;
        }
        at = SkipValue(text, at);
        continue;
      }
      if (unit == u'>' || unit == u'/' || unit == u'?') {
        cursor.pos = static_cast<int32_t>(lead - text); // in front of the white space
        return false;
      }
      // Any other unit begins a name, as a letter does.
    }
    if (!tagNamePassed) { // the tag name, never compared
      tagNamePassed = true;
      at = SkipToStop(at + 1, STOP_NAME);
      if (*at == u'=' || *at == u'?') cursor.options |= CURSOR_READ_APART; // the scan's name goes on
      continue;
    }
    // The name test of TokenMatches while the token is read: the token's units
    // must begin `name`, and `name` must end or continue with a name-end unit
    // where the token ends.
    matchedStart = at;
    const char16_t* expected = name;
    // Two units a step: a unit that is equal and no stop is no NUL, so both
    // texts hold the unit after it.
    for (;;) {
      if (at[0] != expected[0] || IsTagStop(at[0], STOP_NAME)) break;
      if (at[1] != expected[1] || IsTagStop(at[1], STOP_NAME)) {
        ++at;
        ++expected;
        break;
      }
      at += 2;
      expected += 2;
    }
    if (!IsTagStop(*at, STOP_NAME)) {
      at = SkipToStop(at + 1, STOP_NAME);
    } else if (IsNameEnd(*expected)) {
      break;
    }
  }

  // After the matched name only '=' gives it a value; any other token, the end
  // of the tag or of the text leaves the name as its own value.
  const char16_t* const matchedEnd = at;
  cursor.savedPos = static_cast<int32_t>(lead - text);
  cursor.spaceLength = static_cast<int32_t>(matchedStart - lead);
  at = SkipSpace(at);
  if (*at == u'=') {
    ++at;
    at = SkipSpace(at);
    const char16_t unit = *at;
    const int32_t valueStart = static_cast<int32_t>(at - text);
    if (unit == u'"' || unit == u'\'') {
      const char16_t* close = ClosingQuote(text, at);
      cursor.tokenStart = valueStart + 1;
      cursor.tokenEnd = static_cast<int32_t>(close - text) - 1;
      cursor.pos = static_cast<int32_t>(close - text) + (*close != 0 ? 1 : 0);
      cursor.options |= CURSOR_QUOTED;
      return true;
    }
    // The text may end right after the '=': the value is then empty.
    const char16_t* valueEnd = unit == 0 ? at : unit == u'>' ? at + 1 : SkipToStop(at + 1, STOP_VALUE);
    cursor.tokenStart = valueStart;
    cursor.tokenEnd = static_cast<int32_t>(valueEnd - text) - 1;
    cursor.pos = static_cast<int32_t>(valueEnd - text);
    cursor.options &= ~CURSOR_QUOTED;
    return true;
  }
  cursor.tokenStart = static_cast<int32_t>(matchedStart - text);
  cursor.tokenEnd = static_cast<int32_t>(matchedEnd - text) - 1;
  cursor.pos = static_cast<int32_t>(matchedEnd - text);
  cursor.options &= ~CURSOR_QUOTED;
  return true;
}
