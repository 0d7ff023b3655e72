/*
 * Checks the paged element index: its first size for a text, its growth, and that records keep
 * their ids and contents meanwhile. CXmlDocumentTestAccess lets the tests grow the index and reach
 * single records directly, so large indexes need no large texts. Growth tests stamp ids into
 * records, grow, then look for the first lost stamp. Tests that parse also run
 * CheckIndexInvariants, whose empty string means that it found nothing wrong.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "xml/XmlDocument.h"
#include "xml/testing/IndexInvariants.h"
#include "xml/testing/XmlDocumentTestAccess.h"

namespace {

using Access = CXmlDocumentTestAccess;

bool IsAllZero(const ElementRecord& record) {
  unsigned char bytes[sizeof(ElementRecord)];
  std::memcpy(bytes, &record, sizeof bytes);
  for (unsigned char byte : bytes) {
    if (byte != 0) return false;
  }
  return true;
}

// Stamps every record below `count` with its own id, so that a test can see
// whether growth kept the contents.
void Stamp(CXmlDocument& document, int32_t count) {
  // The index must already have a capacity of at least `count`, as nothing here grows it.
  for (ElementId id = 0; id < count; ++id) Access::Record(document, id).start = id;
}

// The first record below `count` that lost its stamp; -1 when none.
ElementId FirstLostStamp(const CXmlDocument& document, int32_t count) {
  for (ElementId id = 0; id < count; ++id) {
    if (Access::Record(document, id).start != id) return id;
  }
  return -1;
}

TEST(ElementRecord, PacksTheTagLengthsIntoOneWord) {
  ElementRecord record{};
  record.startTagLength = 0x2ABCDE;
  record.endTagLength = 0x155;
  record.flags = ELEM_FIRST_CHILD | 7;
  record.prevId = -9;
  uint32_t words[8];
  std::memcpy(words, &record, sizeof words);
  // The lengths share 32 bits, 22 for the start tag and 10 for the end tag. Bit-field order is up
  // to the compiler, so this pins the layout.
  EXPECT_EQ(words[2], 0x2ABCDEu | (0x155u << 22)) << "startTagLength in bits 0-21, endTagLength in 22-31";
  EXPECT_EQ(words[3], 0x80007u);
  EXPECT_EQ(static_cast<int32_t>(words[7]), -9);
  EXPECT_EQ(record.Level(), 7u);

  // Wider values keep only their low bits.
  volatile int32_t longTag = 4194304 + 5; // volatile: a run-time value, as from a parse
  volatile int32_t longEndTag = 1024 + 6;
  record.startTagLength = static_cast<uint32_t>(longTag);
  record.endTagLength = static_cast<uint32_t>(longEndTag);
  // 4194304 is 2 to the 22nd and 1024 is 2 to the 10th, each one more than its field can hold, so
  // the added 5 and 6 are what remains.
  EXPECT_EQ(record.startTagLength, 5u);
  EXPECT_EQ(record.endTagLength, 6u);
}

TEST(ElementIndex, ADefaultDocumentIsEmpty) {
  CXmlDocument document;
  const ElementIndex& index = Access::Index(document);
  EXPECT_EQ(index.capacity, 8);
  EXPECT_EQ(index.pageSlots, 4);
  EXPECT_NE(index.pages[0], nullptr);
  for (int32_t slot = 1; slot < 4; ++slot) EXPECT_EQ(index.pages[slot], nullptr);
  EXPECT_EQ(Access::NextRecord(document), 1);
  EXPECT_TRUE(IsAllZero(Access::Record(document, 0)));
  EXPECT_TRUE(document.Report().empty());
  EXPECT_TRUE(document.Text().empty());
  EXPECT_EQ(CheckIndexInvariants(document), "");
}

// From 8 records, the four calls take the index to 2, 3, 4 and 5 pages. Four slots last through
// the third call; the fourth needs slot 4, so GrowIndex makes a new table.
TEST(ElementIndex, ThePageTableLeavesUnusedSlotsNull) {
  CXmlDocument document;
  Access::GrowIndex(document, 4 * INDEX_PAGE_RECORDS);
  Access::GrowIndex(document, 5 * INDEX_PAGE_RECORDS);
  const ElementIndex& index = Access::Index(document);
  EXPECT_EQ(index.capacity, 3 * INDEX_PAGE_RECORDS) << "each call adds at most one page";
  EXPECT_EQ(index.pageSlots, 4);
  Access::GrowIndex(document, 5 * INDEX_PAGE_RECORDS);
  Access::GrowIndex(document, 5 * INDEX_PAGE_RECORDS);
  EXPECT_EQ(index.capacity, 5 * INDEX_PAGE_RECORDS);
  EXPECT_EQ(index.pageSlots, 2 * 4 + 4) << "the table grows when the new last page has no slot";
  for (int32_t slot = 0; slot < 5; ++slot) EXPECT_NE(index.pages[slot], nullptr);
  for (int32_t slot = 5; slot < index.pageSlots; ++slot) EXPECT_EQ(index.pages[slot], nullptr);
}

// The expected capacities are length / 64 + 8 in whole numbers: 63 units give 0 + 8, 64 give 1 + 8
// and 6400 give 100 + 8.
TEST(ElementIndex, SizesTheIndexFromTheTextLength) {
  struct {
    size_t length;
    int32_t capacity;
  } const cases[] = {{0, 8}, {63, 8}, {64, 9}, {640, 18}, {6400, 108}};
  for (const auto& c : cases) {
    std::u16string text = u"<a/>";
    // At least 4 units are kept so that the element is not cut short; length 0 is then made by
    // clearing the text.
    text.resize(std::max<size_t>(c.length, 4), u' ');
    if (c.length == 0) text.clear();
    CXmlDocument document(text.c_str());
    EXPECT_EQ(Access::Index(document).capacity, c.capacity) << c.length << " units";
    EXPECT_EQ(CheckIndexInvariants(document), "");
  }
}

TEST(ElementIndex, GrowsByHalfWhenFull) {
  CXmlDocument document;
  // Growth comes when the id to hand out equals the capacity: record 8 needs a ninth place, so 8
  // becomes 12, then record 12 makes it 18 and record 18 makes it 27.
  const int32_t expected[] = {8, 8, 8, 8, 8, 8, 8, 12, 12, 12, 12, 18, 18, 18, 18, 18, 18, 27};
  for (int32_t count = 1; count <= 18; ++count) {
    EXPECT_EQ(Access::NewRecord(document), count);
    EXPECT_EQ(Access::Index(document).capacity, expected[count - 1]) << "after handing out record " << count;
  }

  // The same through a parse: record 0 and 7 elements fit in 8 records, the
  // 8th element grows the index to 12.
  CXmlDocument seven(u"<a/><a/><a/><a/><a/><a/><a/>");
  EXPECT_EQ(Access::Index(seven).capacity, 8);
  EXPECT_EQ(CheckIndexInvariants(seven), "");
  CXmlDocument eight(u"<a/><a/><a/><a/><a/><a/><a/><a/>");
  EXPECT_EQ(Access::Index(eight).capacity, 12);
  EXPECT_EQ(Access::NextRecord(eight), 9);
  EXPECT_EQ(CheckIndexInvariants(eight), "");
}

TEST(ElementIndex, AddsAFullPageAfterAFullOne) {
  CXmlDocument document;
  Access::GrowIndex(document, 65536);
  Stamp(document, 65536);
  const ElementIndex& index = Access::Index(document);
  ElementRecord* const page0 = index.pages[0];

  Access::GrowIndex(document, 98304);
  EXPECT_EQ(index.capacity, 131072) << "a page after the first is taken whole";
  EXPECT_EQ(index.pages[0], page0) << "a full page never moves";
  EXPECT_NE(index.pages[1], nullptr);
  // The page is id / 65536 and the slot is the remainder, so 65536 is the first record of page 1
  // and 131071 its last.
  EXPECT_EQ(&Access::Record(document, 65536), &index.pages[1][0]);
  EXPECT_EQ(&Access::Record(document, 131071), &index.pages[1][65535]);
  EXPECT_EQ(FirstLostStamp(document, 65536), -1);
}

TEST(ElementIndex, FillsThePartialLastPageBeforeAddingOne) {
  CXmlDocument document;
  Access::GrowIndex(document, 60000);
  Stamp(document, 60000);
  const ElementIndex& index = Access::Index(document);

  // 90000 records end on page 1, so GrowIndex first widens page 0 from 60000 to 65536 records.
  // Without that step ids 60000 to 65535 would have no memory behind them.
  Access::GrowIndex(document, 90000);
  EXPECT_EQ(index.capacity, 131072);
  EXPECT_EQ(FirstLostStamp(document, 60000), -1) << "page 0 keeps its 60000 records";
  EXPECT_EQ(&Access::Record(document, 65535), &index.pages[0][65535]) << "and is full";
  EXPECT_EQ(&Access::Record(document, 131071), &index.pages[1][65535]);
  EXPECT_EQ(index.pages[2], nullptr);
  // Every record of both pages is there to be written (a sanitizer build
  // catches a page shorter than its records).
  Stamp(document, 131072);
  EXPECT_EQ(FirstLostStamp(document, 131072), -1);
}

TEST(ElementIndex, OneGrowthAddsAtMostOnePage) {
  CXmlDocument document;
  Stamp(document, 8);
  // Record 299999 would lie on page 4, yet one call stops at page 1, so a caller that needs more
  // has to look at the capacity and call again.
  Access::GrowIndex(document, 300000);
  const ElementIndex& index = Access::Index(document);
  EXPECT_EQ(index.capacity, 131072);
  EXPECT_EQ(index.pageSlots, 4);
  EXPECT_NE(index.pages[1], nullptr);
  EXPECT_EQ(index.pages[2], nullptr);
  EXPECT_EQ(FirstLostStamp(document, 8), -1);
  EXPECT_EQ(&Access::Record(document, 131071), &index.pages[1][65535]);
}

TEST(ElementIndex, GrowthWithinThePartialPageKeepsTheRecords) {
  CXmlDocument document;
  Stamp(document, 8);
  // 12 records still fit the page inside the document, so RoomForPage returns that same page and
  // nothing is copied.
  Access::GrowIndex(document, 12);
  EXPECT_EQ(Access::Index(document).capacity, 12);
  EXPECT_EQ(FirstLostStamp(document, 8), -1);
}

TEST(ElementIndex, SetTextKeepsALargerIndexUntilTheTextIsDropped) {
  std::u16string longText = u"<a>";
  longText.append(6400, u' ');
  longText += u"</a>";
  CXmlDocument document(longText.c_str());
  const int32_t longCapacity = Access::Index(document).capacity;
  EXPECT_EQ(CheckIndexInvariants(document), "");
  EXPECT_EQ(longCapacity, 6407 / 64 + 8);

  EXPECT_TRUE(document.SetText(u"<b/>"));
  EXPECT_EQ(Access::Index(document).capacity, longCapacity);
  EXPECT_EQ(CheckIndexInvariants(document), "");

  // Empty and null text both return false but differ: the empty one resets the records and keeps
  // the memory, the null one goes back to the 8 records of a new document.
  EXPECT_FALSE(document.SetText(u""));
  EXPECT_EQ(Access::Index(document).capacity, longCapacity) << "an empty text does not release the index";
  EXPECT_EQ(Access::NextRecord(document), 1);
  EXPECT_TRUE(IsAllZero(Access::Record(document, 0)));
  EXPECT_EQ(CheckIndexInvariants(document), "");

  EXPECT_FALSE(document.SetText(nullptr));
  EXPECT_EQ(Access::Index(document).capacity, 8);
  EXPECT_EQ(Access::Index(document).pageSlots, 4);
  EXPECT_TRUE(document.Text().empty());
  EXPECT_TRUE(document.Report().empty());
  EXPECT_TRUE(IsAllZero(Access::Record(document, 0)));
  EXPECT_EQ(CheckIndexInvariants(document), "");
}

} // namespace
