// CPreparedName: a name that navigation or attribute reading looks for,
// measured once. A caller that seeks the same names in every document makes
// them constants, and the search then compares whole words of units instead of
// testing each unit for the end of the name.
#pragma once

#include <cstdint>
#include <cstring>

#include "xml/CharacterClasses.h"

class CPreparedName {
 public:
  // `name` is NUL-terminated or null; it must outlive the object.
  constexpr explicit CPreparedName(const char16_t* name) : m_text(name) {
    if (name == nullptr) return;
    bool plain = true;
    for (; name[m_length] != 0; ++m_length) {
      if (HasClass(name[m_length], CC_NAME_END | CC_TOKEN_DELIMITER)) plain = false;
    }
    m_plain = plain && m_length != 0;
  }

  const char16_t* Text() const { return m_text; }
  int32_t Length() const { return m_length; }
  // A name of at least one unit, none of which may end a name in a name test
  // (TokenMatches) or a token of the token reader or of a start tag: the name
  // test then matches exactly the token of the name's own units.
  bool IsPlain() const { return m_plain; }

  // Whether the name's units stand at `at`. REQUIRES: IsPlain(); `at` lies in
  // a NUL-terminated text with room for three units after its NUL (the
  // document's text has UNIT_SEARCH_SLACK): units are compared four at a time,
  // and the first unit that differs may be read with the three after it.
  bool StandsAt(const char16_t* at) const {
    if (at[0] != m_text[0]) return false;
    if (m_length < 4) {
      for (int32_t i = 1; i < m_length; ++i) {
        if (at[i] != m_text[i]) return false;
      }
      return true;
    }
    int32_t i = 0;
    for (; i + 4 <= m_length; i += 4) {
      if (Word(at + i) != Word(m_text + i)) return false;
    }
    return i == m_length || Word(at + m_length - 4) == Word(m_text + m_length - 4);
  }

 private:
  static uint64_t Word(const char16_t* units) {
    uint64_t word;
    std::memcpy(&word, units, sizeof word);
    return word;
  }

  const char16_t* m_text;
  int32_t m_length = 0;
  bool m_plain = false;
};
