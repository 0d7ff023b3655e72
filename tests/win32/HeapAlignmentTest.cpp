// The 32-bit Windows heap aligns blocks to 8 bytes, not to the 16 that
// __STDCPP_DEFAULT_NEW_ALIGNMENT__ announces, so the engine's texts start at
// 8 mod 16 about half of the time. Its searches must give the same answers
// there as on 16-byte aligned storage.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "xml/UnitSearch.h"
#include "xml/XmlDocument.h"
#include "xml/testing/IndexInvariants.h"
#include "xml/testing/RecordDump.h"

namespace {

uintptr_t AddressMod16(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer) & 15; }

TEST(WindowsHeap, GivesTextsAtEightModSixteen) {
  std::vector<std::u16string> texts;
  int eightModSixteen = 0;
  for (int i = 0; i < 2000; ++i) {
    texts.emplace_back(static_cast<size_t>(16 + i % 200), u'x');
    const uintptr_t offset = AddressMod16(texts.back().data());
    ASSERT_EQ(offset % 8, 0u) << "text " << i << " is not even 8-byte aligned";
    eightModSixteen += offset == 8;
  }
  EXPECT_GT(eightModSixteen, 0) << "this heap aligns to 16: the texts below are the only 8 mod 16 ones";
}

// A text copied into storage of its own at a chosen offset from a 64-byte
// line; every unit before it in that line is a unit the searches stop at, so
// a search that reads before the text and does not discard what it read
// answers with a position before the start.
class CPlacedText {
 public:
  CPlacedText(const std::u16string& text, size_t offsetUnits, char16_t filler)
      : m_storage(static_cast<char16_t*>(::operator new(Bytes(text, offsetUnits), std::align_val_t{64}))) {
    char16_t* units = m_storage.get();
    for (size_t i = 0; i < Bytes(text, offsetUnits) / sizeof(char16_t); ++i) units[i] = filler;
    m_text = units + offsetUnits;
    text.copy(m_text, text.size());
    m_text[text.size()] = 0;
  }
  const char16_t* Text() const { return m_text; }

 private:
  struct CFree {
    void operator()(char16_t* units) const { ::operator delete(units, std::align_val_t{64}); }
  };
  static size_t Bytes(const std::u16string& text, size_t offsetUnits) {
    return (offsetUnits + text.size() + 1 + UNIT_SEARCH_SLACK) * sizeof(char16_t);
  }
  std::unique_ptr<char16_t, CFree> m_storage;
  char16_t* m_text = nullptr;
};

int32_t PlainFind(const std::u16string& text, int32_t position, std::u16string_view stops) {
  while (static_cast<size_t>(position) < text.size() && stops.find(text[static_cast<size_t>(position)]) == stops.npos)
    ++position;
  return position;
}

TEST(UnitSearch, FindsTheSameUnitsInTextsAtEightModSixteen) {
  const std::u16string texts[] = {
      u"",
      u"\"",
      u"abc",
      u"k=\"v\" m='w'>",
      u"<Item ChangeType=\"Disk replaced\" Project=\"North wing, rack 7\"/>",
      std::u16string(70, u'a') + u"=" + std::u16string(45, u'b') + u"\"" + std::u16string(13, u'c'),
  };
  // 4, 12, 20 and 28 units: 8 mod 16 at each 16-byte slot of the line.
  for (size_t offset : {4u, 12u, 20u, 28u}) {
    for (const std::u16string& text : texts) {
      const CPlacedText placed(text, offset, u'"');
      ASSERT_EQ(AddressMod16(placed.Text()), 8u);
      for (int32_t position = 0; position <= static_cast<int32_t>(text.size()); ++position) {
        SCOPED_TRACE(testing::Message() << "offset " << offset << ", text of " << text.size()
                                        << " units, position " << position);
        EXPECT_EQ((FindUnit<u'"', u'<'>(placed.Text(), position)), PlainFind(text, position, u"\"<"));
        EXPECT_EQ(FindUnit<u'='>(placed.Text(), position), PlainFind(text, position, u"="));
      }
    }
  }
}

// The document's own copy of its text lands at 8 or 0 mod 16 as the heap
// decides (by the size of the block: white space after the last element
// varies it); the index and the attribute values must not depend on which.
TEST(CXmlDocument, IndexesTextsAlikeAtEitherAlignment) {
  const std::u16string text =
      u"<Item ChangeType=\"Disk &amp; fan\" Project='North wing'><Sub a=1/>"
      u"<Sub b=\"" + std::u16string(90, u'p') + u"\"></Sub></Item><Open c=\"2\">";
  std::vector<std::string> seen[2];
  std::u16string values[2];
  for (int trailing = 0; trailing < 64 && (seen[0].empty() || seen[1].empty()); ++trailing) {
    CXmlDocument document((text + std::u16string(static_cast<size_t>(trailing), u' ')).c_str());
    const int slot = AddressMod16(document.Text().data()) == 8 ? 1 : 0;
    ASSERT_EQ(CheckIndexInvariants(document), "");
    seen[slot] = Records(document);
    seen[slot].erase(seen[slot].begin());  // record 0 spans the text, trailing white space included
    ASSERT_TRUE(document.FindElement(u"Item"));
    values[slot] = document.ReadAttribute(u"ChangeType") + u"|" + document.ReadAttribute(u"Project");
  }
  ASSERT_FALSE(seen[1].empty()) << "no document text landed at 8 mod 16";
  ASSERT_FALSE(seen[0].empty()) << "no document text landed at 0 mod 16";
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(values[1], values[0]);
  EXPECT_EQ(values[1], u"Disk & fan|North wing");
}

} // namespace
