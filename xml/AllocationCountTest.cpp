// The reading paths of the engine allocate only their results. Every
// allocation of this test program is counted (AllocationCount.h).
#include <gtest/gtest.h>

#include <string>

#include "xml/AttributeLocator.h"
#include "xml/TextUnescaping.h"
#include "xml/UnitSearch.h"
#include "xml/XmlDocument.h"
#include "xml/testing/AllocationCount.h"

namespace {

TEST(Allocations, DecodingReservesOnce) {
  std::u16string text;
  // The repeats mix references with plain units, a bogus name and a lone ampersand, and make the
  // text far too long for a string's internal buffer.
  for (int i = 0; i < 200; ++i) text += u"&amp;&#x1F600;&alpha;&bogus;&#65;x\u00E9&";
  std::u16string decoded;
  EXPECT_EQ(AllocationsOf([&] { decoded = DecodeMarkupText(text.c_str()); }), 1);
  EXPECT_EQ(AllocationsOf([&] { decoded = DecodeMarkupText(text.data(), static_cast<int32_t>(text.size())); }), 1);
  EXPECT_LE(decoded.capacity(), text.size() + 8) << "decoding reserves the input length, not more";
}

TEST(Allocations, LocatingAndFindingAllocateNothing) {
  // Stored as a document's text is: heap-aligned, with room after the NUL.
  std::u16string tag = u"<Item a=\"1\" b=2 ChangType = 'x' c>";
  // The reserve has to come before c_str() is taken, since it may move the text.
  tag.reserve(tag.size() + UNIT_SEARCH_SLACK);
  ScanCursor cursor;
  cursor.text = tag.c_str();
  EXPECT_EQ(AllocationsOf([&] {
              cursor.pos = 1;
              EXPECT_TRUE(LocateAttribute(cursor, u"c"));
              // The first call moved the position, so it goes back to just after the '<'. The name
              // "c" stands last, so the walk passes quoted, unquoted and spaced values before it.
              cursor.pos = 1;
              EXPECT_FALSE(LocateAttribute(cursor, u"missing"));
            }),
            0);

  std::u16string text;
  for (int i = 0; i < 100; ++i) text += u"<Other a=\"1\"/>";
  const std::u16string value = u"a value longer than any small-string buffer";
  text += u"<Item ChangType=\"" + value + u"\"/>";
  CXmlDocument document(text.c_str());
  EXPECT_EQ(AllocationsOf([&] { EXPECT_TRUE(document.FindElement(u"Item[@ChangType='x']/Sub")); }), 0);
  EXPECT_EQ(AllocationsOf([&] { EXPECT_FALSE(document.FindElement(u"Item")); }), 0);
  std::u16string read;
  // The value is too long for a small string, so the result needs one heap block; a second
  // allocation would mean a temporary copy.
  EXPECT_EQ(AllocationsOf([&] { read = document.ReadAttribute(u"ChangType"); }), 1);
  EXPECT_EQ(read, value);
}

} // namespace
