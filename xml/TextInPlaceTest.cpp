// A document that reads the caller's text where it lies: the same index,
// report and result as from its copy, wherever the text ends in its page, and
// the caller's text never written.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/Compiler.h"
#include "xml/XmlDocument.h"
#include "xml/testing/GuardedPage.h"
#include "xml/testing/IndexInvariants.h"
#include "xml/testing/RecordDump.h"

namespace {

// An extraction's lookups and the recovery's paths: attributes of every kind,
// a reference in a value, an element left open, a lone end tag, a second
// top-level element and a text that ends inside a tag.
constexpr std::u16string_view DETAILS =
    u"<Item ChangType=\"12\" note='a &amp; b' ChangProject=7 flag><Sub k=\"v\"><Open></Sub></Lone>"
    u"text</Item><Other a=\"b\"/><Cut x=\"";

struct Parsed {
  bool wellFormed;
  std::u16string text, report, type, project;
  std::vector<std::string> records;
  bool operator==(const Parsed&) const = default;
};

void PrintTo(const Parsed& parsed, std::ostream* out) {
  *out << "{" << Narrow(parsed.text) << " | " << Narrow(parsed.report) << " | " << Narrow(parsed.type) << ", "
       << Narrow(parsed.project) << "}";
}

Parsed Parse(CXmlDocument& document, bool wellFormed) {
  Parsed parsed{wellFormed, std::u16string(document.Text()), std::u16string(document.Report()), {}, {}, Records(document)};
  EXPECT_EQ(CheckIndexInvariants(document), "");
  if (document.FindElement(u"Item")) {
    parsed.type = document.ReadAttribute(u"ChangType");
    parsed.project = document.ReadAttribute(u"ChangProject");
  }
  return parsed;
}

// Every prefix of the details, its NUL at every place up to past the reach of
// the searches' loads before the end of the page, which is followed by an
// inaccessible one: nothing is read past that end, and what is read in place
// parses as the copy does.
TEST(TextInPlace, ParsesAsTheCopyWhereverTheTextEnds) {
  CGuardedPage page;
  ASSERT_TRUE(page.Ready());
  for (size_t unitsAfter = 0; unitsAfter <= UNIT_SEARCH_SLACK + 8; ++unitsAfter) {
    for (size_t length = 0; length <= DETAILS.size(); ++length) {
      const std::u16string text(DETAILS.substr(0, length));
      CXmlDocument copied;
      const Parsed expected = Parse(copied, copied.SetText(text.c_str()));
      const char16_t* stored = page.Store(text, unitsAfter, 0);
      ASSERT_NE(stored, nullptr);
      CXmlDocument inPlace;
      ASSERT_EQ(Parse(inPlace, inPlace.SetTextInPlace(stored)), expected)
          << "length " << length << ", units after " << unitsAfter;
    }
  }
}

// Where the loads' reach ends in the NUL's page the document reads the text
// there; where it would not, and in the sanitizers' builds, which would report
// the units past the NUL, it reads a copy.
TEST(TextInPlace, ReadsInPlaceOnlyWhereTheLoadsStayInTheTextsPage) {
  CGuardedPage page;
  ASSERT_TRUE(page.Ready());
#if defined(QV_ADDRESS_SANITIZER) || defined(QV_THREAD_SANITIZER)
  constexpr bool SANITIZED = true;
#else
  constexpr bool SANITIZED = false;
#endif
  for (size_t unitsAfter = 0; unitsAfter <= UNIT_SEARCH_SLACK + 8; ++unitsAfter) {
    const char16_t* stored = page.Store(u"<Item ChangType=\"2\"/>", unitsAfter, 0);
    CXmlDocument document;
    document.SetTextInPlace(stored);
    // unitsAfter units lie after the NUL in its page.
    const bool readsInPlace = !SANITIZED && unitsAfter + 1 >= UNIT_SEARCH_SLACK;
    EXPECT_EQ(document.Text().data() == stored, readsInPlace) << "units after " << unitsAfter;
  }
}

TEST(TextInPlace, AnEditTakesACopyAndLeavesTheCallersText) {
  const std::u16string text = u"<Item ChangType=\"2\"><a/></Item>";
  const std::u16string original = text;
  CXmlDocument document;
  ASSERT_TRUE(document.SetTextInPlace(text.c_str()));
  ASSERT_TRUE(document.FindElement(u"Item"));
  EXPECT_TRUE(document.SetIntAttribute(u"ChangType", 40));
  EXPECT_EQ(document.Text(), u"<Item ChangType=\"40\"><a/></Item>");
  EXPECT_EQ(text, original);
  EXPECT_EQ(CheckIndexInvariants(document), "");

  CXmlDocument appended;
  ASSERT_TRUE(appended.SetTextInPlace(text.c_str()));
  EXPECT_TRUE(appended.AddElement(u"b"));
  EXPECT_EQ(appended.Text(), u"<Item ChangType=\"2\"><a/></Item><b/>");
  EXPECT_EQ(text, original);
  EXPECT_EQ(CheckIndexInvariants(appended), "");

  // A later copy replaces the text read in place.
  EXPECT_TRUE(document.SetTextInPlace(text.c_str()));
  EXPECT_TRUE(document.SetText(u"<c/>"));
  EXPECT_EQ(document.Text(), u"<c/>");
  EXPECT_FALSE(document.SetTextInPlace(nullptr));
  EXPECT_TRUE(document.Text().empty());
}

} // namespace
