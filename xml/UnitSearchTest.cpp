// The searches and the scanner on texts stored at every alignment char16_t
// allows, in storage that holds just the text, its NUL and the room after it.
// The storage ends right at the end of a page whose next page is
// inaccessible, so a load past it crashes the test, or, for the scanner's
// whole lines, which never cross a page, some units before the page's end.
// Stop units lie around the storage, so that a search that read outside it
// and used what it found answers wrongly; under AddressSanitizer the rest of
// the page is poisoned, so that the read itself is reported.
#include "xml/UnitSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "xml/Scanner.h"
#include "xml/testing/GuardedPage.h"

namespace {

// Every unit of `text` is 'x' but the one at `stop` (none when it is past the
// end), which is '>'.
std::u16string WithStopAt(size_t length, size_t stop) {
  std::u16string text(length, u'x');
  if (stop < length) text[stop] = u'>';
  return text;
}

// Lengths from 0 to past two 64-byte lines: with the storage's end fixed, each
// length puts the text at another place in its line, so every alignment of a
// char16_t is met, 8 and 16 bytes among them, with every stop position.
constexpr size_t LONGEST = 72;

TEST(UnitSearch, FindsTheStopAtEveryAlignmentWithoutLeavingTheStorage) {
  CGuardedPage page;
  ASSERT_TRUE(page.Ready());
  for (size_t length = 0; length <= LONGEST; ++length) {
    for (size_t stop = 0; stop <= length; ++stop) {
      const char16_t* text = page.Store(WithStopAt(length, stop));
      ASSERT_NE(text, nullptr);
      for (size_t from = 0; from <= length; ++from) {
        const int32_t want = static_cast<int32_t>(from <= stop ? stop : length);
        ASSERT_EQ((FindUnit<u'>', u'='>(text, static_cast<int32_t>(from))), want)
            << "length " << length << ", stop " << stop << ", from " << from;
      }
      ASSERT_EQ(TextLength(text), length);
    }
  }
}

// An outside caller's text may end at its NUL, right before an inaccessible
// page, at any alignment: the units after the NUL are not zero, so a length
// taken from a read past the NUL would be wrong.
// Texts over three 64-byte lines, so that whole lines are passed before the
// one that holds the NUL, which lies at every place of its line.
TEST(UnitSearch, MeasuresATextThatEndsAtItsNulAtEveryAlignment) {
  CGuardedPage page;
  ASSERT_TRUE(page.Ready());
  for (size_t length = 0; length <= 3 * 32 + 8; ++length) {
    for (size_t unitsAfter = 0; unitsAfter < 32; ++unitsAfter) {
      const char16_t* text = page.Store(std::u16string(length, u'x'), unitsAfter, 0);
      ASSERT_NE(text, nullptr);
      ASSERT_EQ(TextLength(text), length) << "length " << length << ", units after " << unitsAfter;
    }
  }
}

TEST(UnitSearch, FindsWhereARunStopsAtEveryAlignmentWithoutLeavingTheStorage) {
  CGuardedPage page;
  ASSERT_TRUE(page.Ready());
  for (int32_t period = 1; period <= 9; ++period) {
    for (size_t length = static_cast<size_t>(period); length <= LONGEST; ++length) {
      // A run with period `period` that breaks at `stop`, or runs to the end.
      for (size_t stop = static_cast<size_t>(period); stop <= length; ++stop) {
        std::u16string text(length, u'a');
        for (size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(u'a' + i % static_cast<size_t>(period));
        if (stop < length) text[stop] = u'#';
        const char16_t* stored = page.Store(text);
        ASSERT_NE(stored, nullptr);
        ASSERT_EQ(FindPeriodEnd(stored, period, period), static_cast<int32_t>(stop))
            << "period " << period << ", length " << length << ", stop " << stop;
      }
    }
  }
}

// One scanned node with the cursor's name range, as the scanner leaves them.
struct Scanned {
  int32_t kind, start, length;
  uint32_t flags;
  int32_t tokenStart, tokenEnd;
  std::u16string diagnostics;
  bool operator==(const Scanned&) const = default;
};

void PrintTo(const Scanned& node, std::ostream* out) {
  *out << "{kind " << node.kind << ", " << node.start << ", " << node.length << ", flags " << node.flags << ", name "
       << node.tokenStart << ".." << node.tokenEnd << "}";
}

std::vector<Scanned> ScanAll(const char16_t* text) {
  std::vector<Scanned> nodes;
  ScanCursor cursor;
  cursor.text = text;
  for (;;) {
    ScanToken token;
    const int32_t kind = ScanNode(cursor, token);
    if (kind == SCAN_END) return nodes;
    nodes.push_back({kind, token.start, token.length, token.tokenFlags, cursor.tokenStart, cursor.tokenEnd,
                     token.diagnostics});
  }
}

// Markup for every path of the scanner: start tags with attributes from the
// text's first unit on (in the line that begins before the text), quoted
// values of each kind reaching over a line, unquoted values, names longer
// than a block, end tags, text, comments, processing instructions, a
// document type body and bad tags.
constexpr std::u16string_view MARKUP =
    u"<a k=\"v\" long_attribute_name=\"a value that runs over the end of a line of the text\" q='single quoted'"
    u" u=x/><element_with_a_long_name>text &amp; more</element_with_a_long_name><b c=d e = \"f\"/>"
    u"<!-- a comment --><?pi target?><!DOCTYPE r [<!ELEMENT r ANY><!ATTLIST r a CDATA \"x>y\">]>"
    u"< bad <<=> </b ><c\tz='1'\r\ny=\"2\">";

// Each prefix of the markup ends at another place: every path meets the end
// of the text inside it, right before the room. The room ends at the page's
// end or up to a line's width before it, so that the text's end meets its
// 64-byte line at every place.
TEST(UnitSearch, ScansEveryPrefixAtEveryAlignmentWithoutLeavingTheStorage) {
  CGuardedPage page;
  ASSERT_TRUE(page.Ready());
  for (size_t unitsAfter = 0; unitsAfter < 32; ++unitsAfter) {
    for (size_t length = 0; length <= MARKUP.size(); ++length) {
      const std::u16string_view text = MARKUP.substr(0, length);
      std::u16string ordinary;
      ordinary.reserve(length + UNIT_SEARCH_SLACK);
      ordinary.assign(text);
      const char16_t* guarded = page.Store(text, unitsAfter);
      ASSERT_NE(guarded, nullptr);
      ASSERT_EQ(ScanAll(guarded), ScanAll(ordinary.c_str())) << "units after " << unitsAfter << ", length " << length;
    }
  }
}

} // namespace
