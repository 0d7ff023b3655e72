#include "xml/AttributeLocator.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "xml/UnitSearch.h"

namespace {

// The locator as it was first written, token by token, kept as the reference
// that the tight loop must agree with. Its quoted values are searched unit by
// unit.
namespace reference {

bool IsSpace(char16_t unit) { return unit == u' ' || unit == u'\n' || unit == u'\t' || unit == u'\r'; }

bool EndsValue(char16_t unit) { return unit < u'@' && (unit == 0 || IsSpace(unit) || unit == u'>'); }

bool EndsName(char16_t unit) { return unit < u'@' && (unit == 0 || HasClass(unit, CC_ATTRIBUTE_NAME_END)); }

bool NameMatches(const char16_t* token, int32_t length, const char16_t* name) {
  for (int32_t i = 0; i < length; ++i) {
    if (name[i] != token[i]) return false;
  }
  return IsNameEnd(name[length]);
}

bool ReadAttributeToken(ScanCursor& cursor, bool valuePosition) {
  const char16_t* text = cursor.text;
  const char16_t first = text[cursor.pos];
  if (first == u'"' || first == u'\'') {
    cursor.tokenStart = cursor.pos + 1;
    int32_t end = cursor.tokenStart;
    while (text[end] != 0 && text[end] != first) ++end;
    cursor.tokenEnd = end - 1;
    cursor.pos = text[end] == first ? end + 1 : end;
    cursor.options |= CURSOR_QUOTED;
    return true;
  }
  int32_t end = cursor.pos;
  if (valuePosition) {
    while (!EndsValue(text[end])) ++end;
  } else {
    while (!EndsName(text[end])) ++end;
  }
  if (end == cursor.pos) ++end;
  cursor.tokenStart = cursor.pos;
  cursor.tokenEnd = end - 1;
  cursor.pos = end;
  cursor.options &= ~CURSOR_QUOTED;
  return false;
}

bool LocateAttribute(ScanCursor& cursor, const char16_t* name) {
  const char16_t* text = cursor.text;
  bool tagNamePassed = false;
  bool valuePosition = false;
  int32_t matchedEnd = -1;
  cursor.options &= ~CURSOR_READ_APART;

  auto succeedWithMatchedName = [&]() {
    cursor.tokenStart = cursor.savedPos + cursor.spaceLength;
    cursor.tokenEnd = matchedEnd;
    cursor.pos = matchedEnd + 1;
    cursor.options &= ~CURSOR_QUOTED;
    return true;
  };

  for (;;) {
    const int32_t lead = cursor.pos;
    while (IsSpace(text[cursor.pos])) ++cursor.pos;
    if (text[cursor.pos] == 0) break;

    const bool quoted = ReadAttributeToken(cursor, valuePosition);
    if (quoted && !valuePosition && matchedEnd < 0) cursor.options |= CURSOR_READ_APART;
    if (valuePosition || quoted) {
      if (matchedEnd >= 0) return valuePosition ? true : succeedWithMatchedName();
      valuePosition = false;
      continue;
    }
    const char16_t first = text[cursor.tokenStart];
    if (first == u'=') {
      valuePosition = true;
      continue;
    }
    if (first == u'>' || first == u'/' || first == u'?') {
      cursor.pos = lead;
      break;
    }
    if (matchedEnd >= 0) return succeedWithMatchedName();
    if (!tagNamePassed) {
      tagNamePassed = true;
      if (text[cursor.pos] == u'=' || text[cursor.pos] == u'?') cursor.options |= CURSOR_READ_APART;
      continue;
    }
    if (name != nullptr && NameMatches(text + cursor.tokenStart, cursor.tokenEnd - cursor.tokenStart + 1, name)) {
      matchedEnd = cursor.tokenEnd;
      cursor.savedPos = lead;
      cursor.spaceLength = cursor.tokenStart - lead;
    }
  }

  if (matchedEnd < 0) return false;
  if (valuePosition) {
    cursor.tokenStart = cursor.pos;
    cursor.tokenEnd = cursor.pos - 1;
    cursor.options &= ~CURSOR_QUOTED;
    return true;
  }
  return succeedWithMatchedName();
}

} // namespace reference

// A cursor just after the '<' at offset 0, with one unrelated option bit set and
// a stale CURSOR_QUOTED, both of which the locator must handle.
constexpr uint32_t OTHER_OPTION = 0x1;

// A tag stored as the locator requires it, like a document's text: with room
// after the NUL.
struct StoredTag {
  explicit StoredTag(const std::u16string& tag) : units(tag.begin(), tag.end()) {
    units.resize(tag.size() + 1 + UNIT_SEARCH_SLACK, 0);
  }
  std::vector<char16_t> units;
};

ScanCursor CursorAfterOpening(const StoredTag& tag) {
  ScanCursor cursor;
  cursor.text = tag.units.data();
  cursor.pos = 1;
  cursor.tokenStart = 1;
  cursor.tokenEnd = 0;
  cursor.options = OTHER_OPTION | CURSOR_QUOTED;
  return cursor;
}

std::u16string Span(const ScanCursor& cursor) {
  return std::u16string(cursor.text + cursor.tokenStart, static_cast<size_t>(cursor.tokenEnd - cursor.tokenStart + 1));
}

struct FoundCase {
  const char16_t* tag;
  const char16_t* name;
  const char16_t* span;
  bool quoted;
};

TEST(LocateAttribute, DelimitsTheValueOfTheFirstMatchingAttribute) {
  const FoundCase cases[] = {
      {u"<Item ChangType=\"3\" ChangProject = '12'>", u"ChangType", u"3", true},
      {u"<Item ChangType=\"3\" ChangProject = '12'>", u"ChangProject", u"12", true},
      {u"<Item ChangType=3 ChangProject=12/>", u"ChangType", u"3", false},
      {u"<Item ChangType=3 ChangProject=12/>", u"ChangProject", u"12/", false},
      {u"<Item a=1/>", u"a", u"1/", false},
      {u"<Item ChangType=>", u"ChangType", u">", false},
      {u"<Item k==x>", u"k", u"=x", false},
      {u"<Item a=\"x>'y\">", u"a", u"x>'y", true},
      {u"<Item a='x\"y'>", u"a", u"x\"y", true},
      {u"<Item a=\"\">", u"a", u"", true},
      {u"<Item a=\"open", u"a", u"open", true},      // runs to the end of the text
      {u"<Item a=\"", u"a", u"", true},
      {u"<Item a='x", u"a", u"x", true},
      {u"<Item\ta\n=\r'1'>", u"a", u"1", true},
      {u"<Item a=\"1\" a=\"2\">", u"a", u"1", true},
      {u"<Item b=\"a=1\" a=\"2\">", u"a", u"2", true}, // another attribute's value is skipped whole
      {u"<Item b=a a=2>", u"a", u"2", false},
      {u"<Item a=\"1\"b=\"2\">", u"b", u"2", true},
      {u"<Item caf\u00E9=\"\u4E2D\">", u"caf\u00E9", u"\u4E2D", true},
      // No value: the attribute's own name is the span.
      {u"<Item ChangType>", u"ChangType", u"ChangType", false},
      {u"<Item ChangType ChangProject=\"1\">", u"ChangType", u"ChangType", false},
      {u"<Item ChangType \"5\">", u"ChangType", u"ChangType", false}, // a quoted token without '='
      {u"<Item a/>", u"a", u"a", false},
      {u"<Item a?>", u"a", u"a", false},
      {u"<Item a", u"a", u"a", false},
  };
  for (const FoundCase& c : cases) {
    const std::u16string tag = c.tag;
    const StoredTag stored(tag);
    ScanCursor cursor = CursorAfterOpening(stored);
    SCOPED_TRACE(::testing::PrintToString(tag) + " / " + ::testing::PrintToString(c.name));
    ASSERT_TRUE(LocateAttribute(cursor, c.name));
    EXPECT_EQ(Span(cursor), c.span);
    EXPECT_EQ((cursor.options & CURSOR_QUOTED) != 0, c.quoted);
    EXPECT_EQ(cursor.options & OTHER_OPTION, OTHER_OPTION);
    EXPECT_EQ(cursor.pos, cursor.tokenEnd + 1 + (c.quoted && tag[static_cast<size_t>(cursor.tokenEnd + 1)] != 0 ? 1 : 0));
  }
}

TEST(LocateAttribute, ReportsAnEmptyValueWhenTheTextEndsAfterTheEquals) {
  for (const std::u16string tag : {u"<Item ChangType=", u"<Item ChangType = \t"}) {
    const StoredTag stored(tag);
    ScanCursor cursor = CursorAfterOpening(stored);
    ASSERT_TRUE(LocateAttribute(cursor, u"ChangType"));
    EXPECT_EQ(cursor.tokenStart, static_cast<int32_t>(tag.size()));
    EXPECT_EQ(cursor.tokenEnd, cursor.tokenStart - 1);
    EXPECT_EQ(cursor.options & CURSOR_QUOTED, 0u);
  }
}

TEST(LocateAttribute, RecordsTheWhiteSpaceBeforeTheMatchedName) {
  const StoredTag valued(u"<Item  \tk=\"v\">");
  ScanCursor cursor = CursorAfterOpening(valued);
  ASSERT_TRUE(LocateAttribute(cursor, u"k"));
  EXPECT_EQ(cursor.savedPos, 5);
  EXPECT_EQ(cursor.spaceLength, 3);
  EXPECT_EQ(cursor.tokenStart, 11);
  EXPECT_EQ(cursor.pos, 13);

  const StoredTag bare(u"<Item a=\"1\"\r\nk>");
  cursor = CursorAfterOpening(bare);
  ASSERT_TRUE(LocateAttribute(cursor, u"k"));
  EXPECT_EQ(cursor.savedPos, 11);
  EXPECT_EQ(cursor.spaceLength, 2);
  EXPECT_EQ(cursor.tokenStart, 13);
  EXPECT_EQ(cursor.tokenEnd, 13);
  EXPECT_EQ(cursor.pos, 14);
}

struct MissingCase {
  const char16_t* tag;
  const char16_t* name;
  int32_t insertionPoint;
};

TEST(LocateAttribute, GivesTheInsertionPointWhenTheAttributeIsMissing) {
  const MissingCase cases[] = {
      {u"<x/>", u"k", 2},
      {u"<x>", u"k", 2},
      {u"<x\r\n>", u"k", 2},
      {u"<x a=\"1\" />", u"k", 8},
      {u"<x a=\"1\">", u"k", 8},
      {u"<x a=1 />", u"k", 6},
      {u"<x a=1/>", u"k", 7},           // the '/' belongs to the value
      {u"<x a>", u"k", 4},
      {u"<x a=\"1\"?>", u"k", 8},
      {u"<x", u"k", 2},                 // not closed: the end of the text
      {u"<x a=\"1\"  ", u"k", 10},
      {u"<x a=", u"k", 5},
      {u"<x/ k=\"1\">", u"k", 2},       // the tag has ended before k
      {u"<Item ChangTypeX=\"1\">", u"ChangType", 20},
      {u"<Item Chang=\"1\">", u"ChangType", 15},
      {u"<Item Chang=\"1\">", u"chang", 15},
      {u"<ChangType a=\"1\">", u"ChangType", 16}, // the tag name is never an attribute
      {u"<Item a=\"1\">", nullptr, 11},
      {u"<Item a=\"1\">", u"", 11},
  };
  for (const MissingCase& c : cases) {
    const std::u16string tag = c.tag;
    const StoredTag stored(tag);
    ScanCursor cursor = CursorAfterOpening(stored);
    SCOPED_TRACE(::testing::PrintToString(tag) + " / " + ::testing::PrintToString(c.name));
    EXPECT_FALSE(LocateAttribute(cursor, c.name));
    EXPECT_EQ(cursor.pos, c.insertionPoint);
  }
}

// The mark of what the markup scan reads otherwise, before the place reported.
TEST(LocateAttribute, MarksStrayQuotesAndTagNamesEndingAtEqualsOrQuestionMark) {
  struct {
    const char16_t* tag;
    const char16_t* name;
    bool readApart;
  } const cases[] = {
      {u"<a k=\"x\" j='y' l=z>", u"n", false}, {u"<a \"q\" k=1>", u"k", true}, {u"<a k=1 'q>", u"n", true},
      {u"<a k \"q\">", u"k", false}, // the quote after the matched name is never read
      {u"<a?k=1>", u"n", true},      {u"<a=b>", u"n", true},          {u"<a/ k=1>", u"k", false},
  };
  for (const auto& c : cases) {
    const StoredTag tag(c.tag);
    ScanCursor cursor = CursorAfterOpening(tag);
    cursor.options |= CURSOR_READ_APART;
    LocateAttribute(cursor, c.name);
    EXPECT_EQ((cursor.options & CURSOR_READ_APART) != 0, c.readApart) << ::testing::PrintToString(std::u16string(c.tag));
    EXPECT_EQ(cursor.options & OTHER_OPTION, OTHER_OPTION);
  }
}

// Random tags over the units that matter to the scan (white space, quotes, the
// stop units, name-end units, letters of the looked-up names, units above
// ASCII) and names of up to 17 units, each also as a prefix of another; the
// tags start at every offset within a 16-byte block.
const char16_t* const RANDOM_TAG_NAMES[] = {u"a",        u"ab",       u"k",        u"a=b", u"a[", u"a]x", u"\u00E9",
                                           u"ababababa", u"abababababababa", u"abababababababab",
                                           u"abababababababab" u"a", u"", nullptr};

// A random tag, after `offset` units of another text, stored with room after
// its NUL as FindUnit needs.
struct RandomTag {
  std::vector<char16_t> text;
  int offset = 0;
  std::u16string shown; // the tag alone, for messages
};

RandomTag MakeRandomTag(std::mt19937& random) {
  static const std::u16string pieces[] = {
      u" ", u"\t", u"\n", u"\r", u"\"", u"'", u"=", u"/", u">", u"?", u"<", u"[", u"]", u"!", u"&", u";", u"1",
      u":", u"a", u"b", u"k", u"A", u"B", u"\u00E9", u"\u4E2D", u"ab", u"ababababa", u"abababababababa",
      u"abababababababab", u"abababababababab" u"a"};
  std::uniform_int_distribution<size_t> pickPiece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> pickLength(0, 16);
  std::uniform_int_distribution<int> pickOffset(0, 7);
  RandomTag tag;
  tag.offset = pickOffset(random);
  tag.text.assign(static_cast<size_t>(tag.offset), u'x');
  tag.text.push_back(u'<');
  for (int n = pickLength(random); n > 0; --n) {
    const std::u16string& piece = pieces[pickPiece(random)];
    tag.text.insert(tag.text.end(), piece.begin(), piece.end());
  }
  tag.shown.assign(tag.text.begin() + tag.offset, tag.text.end());
  tag.text.resize(tag.text.size() + 1 + UNIT_SEARCH_SLACK, 0);
  return tag;
}

// The locator must agree with the reference on the result, the span, the
// quoted mark and the white space before the name, and on the insertion point
// when it fails.
TEST(LocateAttribute, AgreesWithTheTokenByTokenReferenceOnRandomTags) {
  std::mt19937 random(20240607);
  for (int round = 0; round < 100000; ++round) {
    const RandomTag tag = MakeRandomTag(random);
    const std::vector<char16_t>& text = tag.text;
    const int offset = tag.offset;
    const std::u16string& shown = tag.shown;

    for (const char16_t* name : RANDOM_TAG_NAMES) {
      ScanCursor cursor;
      cursor.text = text.data();
      cursor.pos = offset + 1;
      cursor.tokenStart = offset + 1;
      cursor.tokenEnd = offset;
      cursor.options = OTHER_OPTION;
      cursor.savedPos = -7;
      cursor.spaceLength = -9;
      ScanCursor expected = cursor;
      const bool found = LocateAttribute(cursor, name);
      const bool expectedFound = reference::LocateAttribute(expected, name);
      // On failure only the insertion point counts; the rest must be untouched.
      const bool agrees =
          found == expectedFound && cursor.pos == expected.pos &&
          (found ? cursor.tokenStart == expected.tokenStart && cursor.tokenEnd == expected.tokenEnd &&
                       cursor.options == expected.options && cursor.savedPos == expected.savedPos &&
                       cursor.spaceLength == expected.spaceLength
                 : (cursor.options & ~CURSOR_QUOTED) == (OTHER_OPTION | (expected.options & CURSOR_READ_APART)) &&
                       cursor.savedPos == -7 &&
                       cursor.spaceLength == -9);
      ASSERT_TRUE(agrees) << ::testing::PrintToString(shown) << " / "
                          << ::testing::PrintToString(std::u16string(name ? name : u"(null)")) << ": found " << found
                          << " pos " << cursor.pos << " span " << cursor.tokenStart << ".." << cursor.tokenEnd
                          << " options " << cursor.options << "; expected " << expectedFound << " pos " << expected.pos
                          << " span " << expected.tokenStart << ".." << expected.tokenEnd << " options "
                          << expected.options;
    }
  }
}

// Two names in one walk: each span is the one LocateAttribute gives, for
// every pair of the names, the same name twice and names that begin one
// another among them.
TEST(LocateAttributes, GivesWhatLocateAttributeGivesForEachOfTwoNames) {
  std::mt19937 random(20261224);
  for (int round = 0; round < 20000; ++round) {
    const RandomTag tag = MakeRandomTag(random);
    AttributeSpan expected[std::size(RANDOM_TAG_NAMES)];
    for (size_t i = 0; i < std::size(RANDOM_TAG_NAMES); ++i) {
      ScanCursor cursor;
      cursor.text = tag.text.data();
      cursor.pos = tag.offset + 1;
      if (LocateAttribute(cursor, RANDOM_TAG_NAMES[i]))
        expected[i] = AttributeSpan{cursor.tokenStart, cursor.tokenEnd - cursor.tokenStart + 1, true};
    }
    for (size_t i = 0; i < std::size(RANDOM_TAG_NAMES); ++i) {
      for (size_t j = 0; j < std::size(RANDOM_TAG_NAMES); ++j) {
        AttributeSpan first{-1, -1, true};
        AttributeSpan second{-1, -1, true};
        LocateAttributes(tag.text.data(), tag.offset + 1, RANDOM_TAG_NAMES[i], RANDOM_TAG_NAMES[j], first, second);
        auto same = [](const AttributeSpan& a, const AttributeSpan& b) {
          return a.found == b.found && (!a.found || (a.start == b.start && a.length == b.length));
        };
        ASSERT_TRUE(same(first, expected[i]) && same(second, expected[j]))
            << ::testing::PrintToString(tag.shown) << " / names " << i << ", " << j << ": " << first.found << " "
            << first.start << "+" << first.length << ", " << second.found << " " << second.start << "+"
            << second.length;
      }
    }
  }
}

} // namespace
