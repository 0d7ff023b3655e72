/*
 * Pins the exact markup that AddReportEntry appends to a report and the report length from which
 * it appends nothing. One test runs a table of argument combinations, the other tries lengths just
 * below, at and above the limit.
 */
#include "xml/ParseReport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

constexpr ReportTextAttribute TYPE = ReportTextAttribute::Type;
constexpr ReportTextAttribute TAGNAME = ReportTextAttribute::TagName;

TEST(ParseReport, WritesOneEmptyElementPerEntry) {
  struct {
    const char16_t* name;
    const char16_t* text;
    ReportTextAttribute attribute;
    int32_t offset;
    int32_t offset2;
    std::u16string entry;
  } const cases[] = {
      {u"root_has_sibling", nullptr, TAGNAME, -1, -1, u"<root_has_sibling/>"},
      {u"first_tag_syntax", nullptr, TYPE, 0, -1, u"<first_tag_syntax offset=\"0\"/>"},
      {u"unterminated_tag_syntax", u"start_tag", TYPE, 12, -1,
       u"<unterminated_tag_syntax type=\"start_tag\" offset=\"12\"/>"},
      {u"lone_end_tag", u"b", TAGNAME, 3, -1, u"<lone_end_tag tagname=\"b\" offset=\"3\"/>"},
      {u"unended_start_tag", u"a", TAGNAME, 0, 3, u"<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"3\"/>"},
      // The text is escaped; names and numbers are written as they are.
      {u"lone_end_tag", u"x&y<\"'>", TAGNAME, 2147483647, -1,
       u"<lone_end_tag tagname=\"x&amp;y&lt;&quot;&apos;&gt;\" offset=\"2147483647\"/>"},
      {u"e", u"", TAGNAME, -5, INT32_MIN, u"<e tagname=\"\" offset=\"-5\" offset2=\"-2147483648\"/>"},
      {u"e", nullptr, TYPE, -1, 7, u"<e offset2=\"7\"/>"},
  };
  // A null text drops its attribute, while an empty one still writes tagname="". An offset of -1
  // is left out, yet -5 and INT32_MIN are written, and offset2 can appear without offset.
  for (const auto& c : cases) {
    // Starting from a filled report shows that earlier entries survive.
    std::u16string report = u"<earlier/>";
    AddReportEntry(report, c.name, c.text, c.attribute, c.offset, c.offset2);
    EXPECT_EQ(report, u"<earlier/>" + c.entry);
  }
}

TEST(ParseReport, TakesNoEntryOnceTheLimitIsReached) {
  // The length before the entry decides: 999 units take all 18 more and end at 1017, past the
  // limit.
  std::u16string report(REPORT_SIZE_LIMIT - 1, u'x');
  AddReportEntry(report, u"no_root_element", nullptr, TYPE, -1, -1);
  EXPECT_EQ(report, std::u16string(999, u'x') + u"<no_root_element/>") << "999 units still take an entry";

  report.assign(REPORT_SIZE_LIMIT, u'x');
  AddReportEntry(report, u"no_root_element", nullptr, TYPE, -1, -1);
  EXPECT_EQ(report, std::u16string(1000, u'x'));

  // An overshooting report must stay full, so the test cannot be for equality with the limit.
  report.assign(REPORT_SIZE_LIMIT + 500, u'x');
  AddReportEntry(report, u"lone_end_tag", u"a", TAGNAME, 1, -1);
  EXPECT_EQ(report.size(), 1500u);
}

} // namespace
