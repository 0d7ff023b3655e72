#include "xml/AttributeLocator.h"

#include <array>

#include "platform/Compiler.h"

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
QV_ALWAYS_INLINE const char16_t* ClosingQuote(const char16_t* text, const char16_t* at) {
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

// The span of the value of the attribute whose name runs from `nameStart` to
// `nameEnd`, as LocateAttribute reports it: start, last unit and whether it
// stood in quotes. Returns the unit after the value.
QV_ALWAYS_INLINE const char16_t* ValueAfterName(const char16_t* text, const char16_t* nameStart,
                                               const char16_t* nameEnd, int32_t& start, int32_t& end, bool& quoted) {
  // After the name only '=' gives it a value; any other token, the end of the
  // tag or of the text leaves the name as its own value.
  const char16_t* at = SkipSpace(nameEnd);
  quoted = false;
  if (*at != u'=') {
    start = static_cast<int32_t>(nameStart - text);
    end = static_cast<int32_t>(nameEnd - text) - 1;
    return nameEnd;
  }
  at = SkipSpace(at + 1);
  const char16_t unit = *at;
  start = static_cast<int32_t>(at - text);
  if (unit == u'"' || unit == u'\'') {
    const char16_t* close = ClosingQuote(text, at);
    ++start;
    end = static_cast<int32_t>(close - text) - 1;
    quoted = true;
    return *close != 0 ? close + 1 : close;
  }
  // The text may end right after the '=': the value is then empty.
  const char16_t* valueEnd = unit == 0 ? at : unit == u'>' ? at + 1 : SkipToStop(at + 1, STOP_VALUE);
  end = static_cast<int32_t>(valueEnd - text) - 1;
  return valueEnd;
}

// The walk of a start tag from `at`, just after its '<', as LocateAttribute
// describes it: the tag name, then attribute names, each '=' with the value
// after it, and stray quoted tokens. At the first unit of every attribute
// name, onName(lead, at) is called, `lead` being where the white space before
// the name begins; it returns where the walk goes on, or null to stop it.
// Returns null when onName stopped the walk, else the insertion point of a new
// attribute. Sets CURSOR_READ_APART in `options` where LocateAttribute says.
template <typename OnName>
QV_ALWAYS_INLINE const char16_t* WalkStartTag(const char16_t* text, const char16_t* at, uint32_t& options,
                                             OnName&& onName) {
  bool tagNamePassed = false;
  for (;;) {
    const char16_t* const lead = at;
    at = SkipSpace(at);
    const char16_t unit = *at;
    if (unit < u'@') { // every unit that ends a token lies below '@'
      if (unit == 0) return at;
      if (unit == u'"' || unit == u'\'') { // a stray quote: plain units to the markup scan
        options |= CURSOR_READ_APART;
        at = SkipQuoted(text, at);
        continue;
      }
      if (unit == u'=') {
        at = SkipSpace(at + 1);
        if (*at == 0) return at;
        at = SkipValue(text, at);
        continue;
      }
      if (unit == u'>' || unit == u'/' || unit == u'?') return lead; // in front of the white space
      // Any other unit begins a name, as a letter does.
    }
    if (!tagNamePassed) { // the tag name, never compared
      tagNamePassed = true;
      at = SkipToStop(at + 1, STOP_NAME);
      if (*at == u'=' || *at == u'?') options |= CURSOR_READ_APART; // the scan's name goes on
      continue;
    }
    at = onName(lead, at);
    if (at == nullptr) return nullptr;
  }
}

// How many units the attribute name at `at` and `name` share before the
// name's first stop or first unit that differs: the name test of
// TokenMatches while the name is read. The name matches when that unit is a
// stop and `name` ends or goes on with a name-end unit there.
QV_ALWAYS_INLINE int32_t SharedUnits(const char16_t* at, const char16_t* name) {
  // Two units a step: a unit that is equal and no stop is no NUL, so both
  // texts hold the unit after it.
  const char16_t* const start = at;
  for (;;) {
    if (at[0] != name[0] || IsTagStop(at[0], STOP_NAME)) break;
    if (at[1] != name[1] || IsTagStop(at[1], STOP_NAME)) {
      ++at;
      break;
    }
    at += 2;
    name += 2;
  }
  return static_cast<int32_t>(at - start);
}

} // namespace

bool LocateAttribute(ScanCursor& cursor, const char16_t* name) {
  const char16_t* const text = cursor.text;
  // The empty name matches no token, since every token has a unit.
  if (name == nullptr) name = u"";
  cursor.options &= ~CURSOR_READ_APART;
  const char16_t* matchedLead = nullptr;
  const char16_t* matchedStart = nullptr;
  const char16_t* matchedEnd = nullptr;
  const char16_t* const insertAt =
      WalkStartTag(text, text + cursor.pos, cursor.options, [&](const char16_t* lead, const char16_t* at) {
        const int32_t shared = SharedUnits(at, name);
        const char16_t* const end = at + shared;
        if (!IsTagStop(*end, STOP_NAME)) return SkipToStop(end + 1, STOP_NAME);
        if (!IsNameEnd(name[shared])) return end;
        matchedLead = lead;
        matchedStart = at;
        matchedEnd = end;
        return static_cast<const char16_t*>(nullptr);
      });
  if (insertAt != nullptr) {
    cursor.pos = static_cast<int32_t>(insertAt - text);
    return false;
  }
  cursor.savedPos = static_cast<int32_t>(matchedLead - text);
  cursor.spaceLength = static_cast<int32_t>(matchedStart - matchedLead);
  bool quoted;
  const char16_t* const next = ValueAfterName(text, matchedStart, matchedEnd, cursor.tokenStart, cursor.tokenEnd, quoted);
  cursor.pos = static_cast<int32_t>(next - text);
  if (quoted) {
    cursor.options |= CURSOR_QUOTED;
  } else {
    cursor.options &= ~CURSOR_QUOTED;
  }
  return true;
}

void LocateAttributes(const char16_t* text, int32_t pos, const char16_t* first, const char16_t* second,
                      AttributeSpan& firstSpan, AttributeSpan& secondSpan) {
  // A null name is the empty one, which matches no name.
  const char16_t* names[2] = {first != nullptr ? first : u"", second != nullptr ? second : u""};
  AttributeSpan* spans[2] = {&firstSpan, &secondSpan};
  firstSpan = AttributeSpan{};
  secondSpan = AttributeSpan{};
  // While both are wanted, a name that differs from the first at the unit
  // where the two names part is compared with the second from there on.
  const char16_t* const firstName = names[0];
  const char16_t* const secondName = names[1];
  int32_t common = 0;
  while (firstName[common] == secondName[common] && firstName[common] != 0) ++common;
  uint32_t wanted = 3; // bit i: names[i] is still to be found
  uint32_t options = 0;
  WalkStartTag(text, text + pos, options, [&](const char16_t*, const char16_t* at) -> const char16_t* {
    uint32_t matched = 0;
    const char16_t* end;
    if (wanted == 3) {
      int32_t shared = SharedUnits(at, names[0]);
      if (IsTagStop(at[shared], STOP_NAME)) {
        // Up to `common` units the names agree, so the second matches too
        // where it ends or goes on with a name-end unit.
        matched = (IsNameEnd(names[0][shared]) ? 1u : 0u) | (shared <= common && IsNameEnd(names[1][shared]) ? 2u : 0u);
      } else if (shared == common) {
        shared += SharedUnits(at + shared, names[1] + shared);
        if (IsTagStop(at[shared], STOP_NAME) && IsNameEnd(names[1][shared])) matched = 2;
      }
      end = at + shared;
    } else {
      const int32_t i = wanted == 1 ? 0 : 1;
      const int32_t shared = SharedUnits(at, names[i]);
      end = at + shared;
      if (IsTagStop(*end, STOP_NAME) && IsNameEnd(names[i][shared])) matched = wanted;
    }
    if (!IsTagStop(*end, STOP_NAME)) return SkipToStop(end + 1, STOP_NAME);
    if (matched == 0) return end;
    int32_t start;
    int32_t last;
    bool quoted;
    const char16_t* const next = ValueAfterName(text, at, end, start, last, quoted);
    for (int32_t i = 0; i < 2; ++i) {
      if ((matched & (1u << i)) != 0) *spans[i] = AttributeSpan{start, last - start + 1, true};
    }
    wanted &= ~matched;
    return wanted == 0 ? nullptr : next;
  });
}

void LocateAttributes(const char16_t* text, int32_t pos, const CPreparedName& first, const CPreparedName& second,
                      AttributeSpan& firstSpan, AttributeSpan& secondSpan) {
  if (!first.IsPlain() || !second.IsPlain()) {
    LocateAttributes(text, pos, first.Text(), second.Text(), firstSpan, secondSpan);
    return;
  }
  firstSpan = AttributeSpan{};
  secondSpan = AttributeSpan{};
  // A plain name matches exactly the token of its own units, so a token
  // matches both names only when they are the same.
  const bool sameLength = first.Length() == second.Length();
  uint32_t wanted = 3; // bit 0: the first name is still to be found, bit 1: the second
  uint32_t options = 0;
  WalkStartTag(text, text + pos, options, [&](const char16_t*, const char16_t* at) -> const char16_t* {
    uint32_t matched;
    int32_t length;
    if ((wanted & 1) != 0 && first.StandsAt(at) && IsTagStop(at[first.Length()], STOP_NAME)) {
      matched = (wanted & 2) != 0 && sameLength && second.StandsAt(at) ? 3 : 1;
      length = first.Length();
    } else if ((wanted & 2) != 0 && second.StandsAt(at) && IsTagStop(at[second.Length()], STOP_NAME)) {
      matched = 2;
      length = second.Length();
    } else {
      return SkipToStop(at + 1, STOP_NAME);
    }
    int32_t start;
    int32_t last;
    bool quoted;
    const char16_t* const next = ValueAfterName(text, at, at + length, start, last, quoted);
    const AttributeSpan span{start, last - start + 1, true};
    if ((matched & 1) != 0) firstSpan = span;
    if ((matched & 2) != 0) secondSpan = span;
    wanted &= ~matched;
    return wanted == 0 ? nullptr : next;
  });
}
