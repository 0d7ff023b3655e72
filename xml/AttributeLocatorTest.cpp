#include "xml/AttributeLocator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A cursor just after the '<' at offset 0, with one unrelated option bit set and
// a stale CURSOR_QUOTED, both of which the locator must handle.
constexpr uint32_t OTHER_OPTION = 0x1;

ScanCursor CursorAfterOpening(const std::u16string& tag) {
  ScanCursor cursor;
  cursor.text = tag.c_str();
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
    ScanCursor cursor = CursorAfterOpening(tag);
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
    ScanCursor cursor = CursorAfterOpening(tag);
    ASSERT_TRUE(LocateAttribute(cursor, u"ChangType"));
    EXPECT_EQ(cursor.tokenStart, static_cast<int32_t>(tag.size()));
    EXPECT_EQ(cursor.tokenEnd, cursor.tokenStart - 1);
    EXPECT_EQ(cursor.options & CURSOR_QUOTED, 0u);
  }
}

TEST(LocateAttribute, RecordsTheWhiteSpaceBeforeTheMatchedName) {
  const std::u16string valued = u"<Item  \tk=\"v\">";
  ScanCursor cursor = CursorAfterOpening(valued);
  ASSERT_TRUE(LocateAttribute(cursor, u"k"));
  EXPECT_EQ(cursor.savedPos, 5);
  EXPECT_EQ(cursor.spaceLength, 3);
  EXPECT_EQ(cursor.tokenStart, 11);
  EXPECT_EQ(cursor.pos, 13);

  const std::u16string bare = u"<Item a=\"1\"\r\nk>";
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
    ScanCursor cursor = CursorAfterOpening(tag);
    SCOPED_TRACE(::testing::PrintToString(tag) + " / " + ::testing::PrintToString(c.name));
    EXPECT_FALSE(LocateAttribute(cursor, c.name));
    EXPECT_EQ(cursor.pos, c.insertionPoint);
  }
}

} // namespace
