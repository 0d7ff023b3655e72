// The character classes of the markup scanner and the token reader: one small
// table indexed by unit value, one bit per class. Units of 0x80 and above
// belong only to the name-start class; NUL (the end of a text) to none.
#pragma once

#include <array>
#include <cstdint>

enum CharacterClassBit : uint8_t {
  CC_SPACE = 1 << 0,              // tab, line feed, carriage return, space
  CC_NAME_START = 1 << 1,         // may follow '<' to begin a tag name: A-Z _ : and every unit above 0x60
  CC_TAG_NAME_END = 1 << 2,       // ends a tag name in the scanner: white space / >
  CC_TOKEN_DELIMITER = 1 << 3,    // ends a token of the token reader: white space ! " ' / ; < = > ? backslash
  CC_NAME_END = 1 << 4,           // may follow a name in a name test: space / = [ ] (and the end of the text)
  CC_BEFORE_SLASH = 1 << 5,       // a '/' after one of these ends an empty-element tag even after an
                                  // unquoted value: white space " '
  CC_DECLARATION_LETTER = 1 << 6, // begins a markup declaration inside a document type body: A E N
  CC_ATTRIBUTE_NAME_END = 1 << 7, // ends an unquoted token outside a value in a start tag: white space / = > ?
};

namespace xml_detail {

constexpr std::array<uint8_t, 128> BuildTable() {
  std::array<uint8_t, 128> table{};
  auto add = [&table](const char* units, uint8_t bit) {
    for (const char* unit = units; *unit != 0; ++unit) table[static_cast<unsigned char>(*unit)] |= bit;
  };
  add("\t\n\r ", CC_SPACE);
  for (int unit = 'A'; unit <= 'Z'; ++unit) table[unit] |= CC_NAME_START;
  for (int unit = 0x61; unit < 0x80; ++unit) table[unit] |= CC_NAME_START;
  add("_:", CC_NAME_START);
  add("\t\n\r />", CC_TAG_NAME_END);
  add("\t\n\r !\"'/;<=>?\\", CC_TOKEN_DELIMITER);
  add(" /=[]", CC_NAME_END);
  add("\t\n\r \"'", CC_BEFORE_SLASH);
  add("AEN", CC_DECLARATION_LETTER);
  add("\t\n\r /=>?", CC_ATTRIBUTE_NAME_END);
  return table;
}

} // namespace xml_detail

inline constexpr std::array<uint8_t, 128> CHARACTER_CLASSES = xml_detail::BuildTable();

// The class bits of `unit`.
constexpr uint8_t CharacterClass(char16_t unit) {
  return unit < 0x80 ? CHARACTER_CLASSES[unit] : static_cast<uint8_t>(CC_NAME_START);
}

constexpr bool HasClass(char16_t unit, uint8_t classBits) { return (CharacterClass(unit) & classBits) != 0; }

// The engine's space test (CC_SPACE): tab, line feed, carriage return and
// space, by one test of a bit set.
constexpr bool IsSpace(char16_t unit) {
  constexpr uint64_t SPACES =
      (uint64_t{1} << u'\t') | (uint64_t{1} << u'\n') | (uint64_t{1} << u'\r') | (uint64_t{1} << u' ');
  return unit <= u' ' && ((SPACES >> unit) & 1) != 0;
}

// The engine's tag-name end test: the unit after a tag name as the scanner
// reads it, the end of the text or a CC_TAG_NAME_END unit. All of them lie
// below '@', so one comparison passes over a letter.
constexpr bool EndsTagName(char16_t unit) { return unit < u'@' && (unit == 0 || HasClass(unit, CC_TAG_NAME_END)); }
