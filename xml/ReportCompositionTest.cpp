// Report entries composed through a scratch document must be exactly the text
// that formatting them by hand gives. Every allocation of this test program
// is counted (AllocationCount.h), so that the work a parse puts into its
// report can be measured.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include "xml/IndexBuilder.h"
#include "xml/ParseReport.h"
#include "xml/XmlDocument.h"
#include "xml/testing/AllocationCount.h"
#include "xml/testing/RecordDump.h"

namespace {

constexpr ReportTextAttribute TYPE = ReportTextAttribute::Type;
constexpr ReportTextAttribute TAGNAME = ReportTextAttribute::TagName;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The reference: the entry formatted by hand.
std::u16string DirectEntry(const char16_t* name, const char16_t* text, ReportTextAttribute attribute, int32_t offset,
                           int32_t offset2) {
  std::u16string entry = u"<" + std::u16string(name);
  if (text != nullptr) {
    entry += attribute == TYPE ? u" type=\"" : u" tagname=\"";
    for (const char16_t* unit = text; *unit != 0; ++unit) {
      switch (*unit) {
        case u'"': entry += u"&quot;"; break;
        case u'&': entry += u"&amp;"; break;
        case u'\'': entry += u"&apos;"; break;
        case u'<': entry += u"&lt;"; break;
        case u'>': entry += u"&gt;"; break;
        default: entry += *unit; break;
      }
    }
    entry += u"\"";
  }
  if (offset != -1) entry += u" offset=\"" + Wide(std::to_string(offset)) + u"\"";
  if (offset2 != -1) entry += u" offset2=\"" + Wide(std::to_string(offset2)) + u"\"";
  return entry + u"/>";
}

std::u16string DirectlyExtended(const std::u16string& report, const char16_t* name, const char16_t* text,
                                ReportTextAttribute attribute, int32_t offset, int32_t offset2) {
  if (report.size() >= 1000) return report;
  return report + DirectEntry(name, text, attribute, offset, offset2);
}

// Reports to extend: empty, one entry, several (the scratch parse then finds
// siblings), the parser's repeated scanner entries, and texts that are no
// sequence of entries at all.
const std::u16string EARLIER_REPORTS[] = {
    u"",
    u"<lone_end_tag tagname=\"b\" offset=\"3\"/>",
    u"<exclamation_tag_syntax offset=\"3\"/><exclamation_tag_syntax offset=\"3\"/><root_has_sibling/>",
    u"<unterminated_tag_syntax type=\"start_tag\" offset=\"0\"/><no_root_element/>",
    u"plain text",
    u"<open",
    u"<a><b>",
    u"</x><!--",
    u"<![CDATA[",
    u"<!DOCTYPE r [<!x>",
    u"<a \"x>y\" k=1/>",
    std::u16string(998, u'x') + u"<",
};

TEST(ReportComposition, EveryEntryKindIsWrittenAsFormattedByHand) {
  struct {
    const char16_t* name;
    const char16_t* text;
    ReportTextAttribute attribute;
    int32_t offset;
    int32_t offset2;
  } const entries[] = {
      {u"first_tag_syntax", nullptr, TYPE, 3, -1},
      {u"exclamation_tag_syntax", nullptr, TYPE, 0, -1},
      {u"doctype_tag_syntax", nullptr, TYPE, 17, -1},
      {u"comment_tag_syntax", nullptr, TYPE, 2147483647, -1},
      {u"cdata_section_syntax", nullptr, TYPE, 5, -1},
      {u"unterminated_tag_syntax", u"start_tag", TYPE, 0, -1},
      {u"unterminated_tag_syntax", u"processing_instruction", TYPE, 12, -1},
      {u"lone_end_tag", u"b", TAGNAME, 3, -1},
      {u"lone_end_tag", u"x&y<\"'>", TAGNAME, 3, -1},
      {u"unended_start_tag", u"a", TAGNAME, 0, 3},
      {u"unended_start_tag", u"ns:Item\u00e9\xD800", TAGNAME, 7, 2147483647},
      {u"root_has_sibling", nullptr, TAGNAME, -1, -1},
      {u"no_root_element", nullptr, TYPE, -1, -1},
      // Every other combination of the three attributes, and values at the edges.
      {u"e", u"", TAGNAME, -5, INT32_MIN},
      {u"e", u"t", TYPE, -1, 7},
      {u"e", u"t", TAGNAME, -1, -1},
      {u"e", nullptr, TYPE, -1, 0},
      {u"e", nullptr, TYPE, INT32_MIN, -2},
  };
  for (const std::u16string& earlier : EARLIER_REPORTS) {
    for (const auto& e : entries) {
      SCOPED_TRACE(Narrow(earlier.substr(0, 40)) + " + " + Narrow(e.name));
      std::u16string report = earlier;
      AddReportEntry(report, e.name, e.text, e.attribute, e.offset, e.offset2);
      EXPECT_EQ(Narrow(report), Narrow(DirectlyExtended(earlier, e.name, e.text, e.attribute, e.offset, e.offset2)));
      EXPECT_EQ(report.substr(earlier.size()), DirectEntry(e.name, e.text, e.attribute, e.offset, e.offset2));
    }
  }
}

// The scratch parse of a report of two or more entries records a sibling
// entry of its own; it stays in the scratch document.
TEST(ReportComposition, TheScratchParsesOwnEntriesStayOut) {
  std::u16string report;
  AddReportEntry(report, u"lone_end_tag", u"b", TAGNAME, 3, -1);
  EXPECT_EQ(report, u"<lone_end_tag tagname=\"b\" offset=\"3\"/>");
  AddReportEntry(report, u"root_has_sibling", nullptr, TAGNAME, -1, -1);
  EXPECT_EQ(report, u"<lone_end_tag tagname=\"b\" offset=\"3\"/><root_has_sibling/>");
  AddReportEntry(report, u"no_root_element", nullptr, TAGNAME, -1, -1);
  EXPECT_EQ(report, u"<lone_end_tag tagname=\"b\" offset=\"3\"/><root_has_sibling/><no_root_element/>");

  // A document's report is what its own parse met, once per diagnostic.
  CXmlDocument document(u"<a/><b/></c>");
  EXPECT_EQ(document.Report(), u"<lone_end_tag tagname=\"c\" offset=\"8\"/><root_has_sibling/>");
}

// Random earlier reports (any units but NUL, the limit's neighbourhood
// included) and random entries.
TEST(ReportComposition, AgreesWithFormattingByHandOnRandomReports) {
  std::mt19937 random(1203);
  const char16_t alphabet[] = u"<>/=\"'&!?-[] \tab:\u00e9\xD800\xDC00";
  auto randomText = [&](size_t length) {
    std::u16string text;
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % (std::size(alphabet) - 1)];
    return text;
  };
  for (int round = 0; round < 2000; ++round) {
    const size_t length = round % 4 == 0 ? 990 + random() % 20 : random() % 60;
    const std::u16string earlier = randomText(length);
    const std::u16string text = randomText(random() % 8);
    const bool withText = random() % 2 == 0;
    const ReportTextAttribute attribute = random() % 2 == 0 ? TYPE : TAGNAME;
    const int32_t offset = random() % 3 == 0 ? -1 : static_cast<int32_t>(random());
    const int32_t offset2 = random() % 3 == 0 ? -1 : static_cast<int32_t>(random() % 100000);
    const char16_t* textArgument = withText ? text.c_str() : nullptr;
    std::u16string report = earlier;
    AddReportEntry(report, u"lone_end_tag", textArgument, attribute, offset, offset2);
    ASSERT_EQ(report, DirectlyExtended(earlier, u"lone_end_tag", textArgument, attribute, offset, offset2))
        << Narrow(earlier);
  }
}

// The allocations of the parse alone; the report is read afterwards. Parser
// entries stop at the limit, and so do the scanner's inside one node (the
// diagnostics' own limit); every malformed node's entries reach the report,
// but only when it is read.
long AllocationsOfParsing(const std::u16string& text, int count, bool bounded) {
  CXmlDocument document;
  const long allocations = AllocationsOf([&] { document.SetText(text.c_str()); });
  EXPECT_GE(document.Report().size(), 1000u);
  if (bounded) {
    EXPECT_LT(document.Report().size(), 1200u);
  } else {
    EXPECT_GT(document.Report().size(), static_cast<size_t>(count) * 20);
  }
  return allocations;
}

std::u16string Repeated(const char16_t* piece, int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// Entries past the limit must cost nothing: a text with four times as many
// malformed nodes makes no more allocations once the report is full, and a
// megabyte of them parses in about the time of any other megabyte.
TEST(ReportComposition, AFullReportCostsNothingMore) {
  // The rules layer composes every entry as the parse meets it.
  if (DOCUMENT_PARSE_LAYER == ParseLayer::Rules) GTEST_SKIP() << "the cost of the accelerated parse";
  struct {
    const char16_t* before;
    const char16_t* piece;
    const char16_t* after;
    bool bounded; // the report stays at about the limit
  } const shapes[] = {
      {u"<a>", u"<!x>", u"</a>", false},             // exclamation_tag_syntax
      {u"<a>", u"<1>", u"</a>", false},              // first_tag_syntax
      {u"<a>", u"<!-x>", u"</a>", false},            // comment_tag_syntax
      {u"<a>", u"<![x>", u"</a>", false},            // cdata_section_syntax
      {u"<a>", u"</b>", u"</a>", true},              // lone_end_tag
      {u"<!DOCTYPE r [", u"<!x>", u"]><!x><a/>", true}, // doctype_tag_syntax, inside one node
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(Narrow(shape.piece));
    const long fewer = AllocationsOfParsing(shape.before + Repeated(shape.piece, 2000) + shape.after, 2000, shape.bounded);
    const long more = AllocationsOfParsing(shape.before + Repeated(shape.piece, 8000) + shape.after, 8000, shape.bounded);
    EXPECT_LT(more - fewer, 8) << "allocations grow with the entries dropped: " << fewer << " against " << more;

    const std::u16string large = shape.before + Repeated(shape.piece, 250000) + shape.after;
    const auto begin = std::chrono::steady_clock::now();
    CXmlDocument document(large.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(seconds, 5.0);
  }
}

} // namespace
