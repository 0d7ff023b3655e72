// The scanner against the rules layer, which applies the scanning rules one
// unit at a time. The scanner takes whole runs at once and has paths of its
// own for the common nodes; on random markup the two must give the same
// nodes, names, cursor positions and diagnostics.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "xml/ParseReport.h"
#include "xml/Scanner.h"
#include "xml/UnitSearch.h"
#include "xml/rules/ScanRules.h"

namespace {

// Texts made of the pieces that steer the scanner, so that every rule and
// every pair of states meets every unit class often.
std::u16string RandomMarkup(std::mt19937& random) {
  static const char16_t* const PIECES[] = {
      u"<", u">", u"/", u"=", u"\"", u"'", u" ", u"\n", u"\t", u"a", u"Item", u"x1", u"!", u"-", u"[", u"]",
      u"?", u"D", u"C", u"A", u"E", u"N", u"1", u"@", u"\x01", u"\\", u"\u00e9", u"\u4e2d", u"\x7f", u"&amp;",
      u"<!--", u"-->", u"<![CDATA[", u"]]>", u"<!DOCTYPE r [", u"<!ENTITY", u"<?", u"?>", u"</", u"/>",
      u"<a ", u" b=", u"=\"v\"", u"='v'", u"=v/", u"<Item ChangType=\"2\">", u"</Item>"};
  std::u16string text;
  const int pieces = static_cast<int>(random() % 40);
  for (int i = 0; i < pieces; ++i) text += PIECES[random() % std::size(PIECES)];
  return text;
}

struct Step {
  int32_t result, kind, start, length;
  uint32_t flags;
  int32_t tokenStart, tokenEnd, pos;
  std::u16string diagnostics;
  bool operator==(const Step&) const = default;
};

std::vector<Step> ScanAll(const std::u16string& original, int32_t (*scan)(ScanCursor&, ScanToken&)) {
  // Stored as the scanner requires of the document's text.
  std::u16string text;
  text.reserve(original.size() + UNIT_SEARCH_SLACK);
  text.assign(original);
  std::vector<Step> steps;
  ScanCursor cursor;
  cursor.text = text.c_str();
  ScanToken token;
  for (;;) {
    const int32_t result = scan(cursor, token);
    steps.push_back(Step{result, token.kind, token.start, token.length, token.tokenFlags, cursor.tokenStart,
                         cursor.tokenEnd, cursor.pos, token.diagnostics});
    if (result == SCAN_END) return steps;
  }
}

TEST(ScanRules, RandomMarkupScansAsByTheRules) {
  std::mt19937 random(4126);
  for (int i = 0; i < 200000; ++i) {
    const std::u16string text = RandomMarkup(random);
    const std::vector<Step> expected = ScanAll(text, ScanNodeByRules);
    const std::vector<Step> actual = ScanAll(text, ScanNode);
    ASSERT_EQ(actual.size(), expected.size()) << "text #" << i;
    for (size_t n = 0; n < expected.size(); ++n) {
      ASSERT_TRUE(actual[n] == expected[n])
          << "text #" << i << ", node " << n << ": kind " << actual[n].kind << " vs " << expected[n].kind
          << ", start " << actual[n].start << " vs " << expected[n].start << ", length " << actual[n].length
          << " vs " << expected[n].length << ", flags " << actual[n].flags << " vs " << expected[n].flags
          << ", name " << actual[n].tokenStart << ".." << actual[n].tokenEnd << " vs " << expected[n].tokenStart
          << ".." << expected[n].tokenEnd;
    }
  }
}

// The nodes of ScanNode that ScanMarkupNode returns too, with the cursor's
// name range kept only where both promise it: after start and end tags.
std::vector<Step> MarkupSteps(std::vector<Step> steps, bool passed) {
  std::vector<Step> kept;
  for (Step step : steps) {
    if (passed && (step.result == NodeKind::TEXT || step.result == NodeKind::WHITESPACE || step.result == NodeKind::COMMENT ||
                   step.result == NodeKind::PROCESSING_INSTRUCTION))
      continue;
    if (step.result != NodeKind::START_TAG && step.result != NodeKind::END_TAG) step.tokenStart = step.tokenEnd = 0;
    kept.push_back(step);
  }
  return kept;
}

// ScanMarkupNode passes character data, comments and processing instructions
// that end; every other node, and one the text ends inside, comes back as
// ScanNode scans it. Terminators are met inside and past the first block, a
// '>' that ends nothing comes before them, and the text is cut anywhere.
TEST(ScanRules, MarkupNodesAreScanNodesLessThePassedOnes) {
  const std::u16string run(13, u'v');
  const std::u16string bodies[] = {
      u"<?>x?><!--><!-- a > b -->\n<?p?><x/>", u"<?p " + run + u">" + run + u"?> <!--" + run + u"->" + run + u"-->t</x>",
      u"<!DOCTYPE r [<!-- c -->]><!x><![CDATA[ ]]><?" + run + run + u"?><a b='?>'/>",
      u"<!--" + run + run + run + u"--><?p" + run + u"?>" + run + u"<" + run + u"<!-- -- --->"};
  for (const std::u16string& body : bodies) {
    for (size_t lead = 0; lead < 10; ++lead) {
      const std::u16string text = std::u16string(lead, u' ') + body;
      for (size_t cut = 0; cut <= text.size(); ++cut) {
        const std::u16string piece = text.substr(0, cut);
        EXPECT_TRUE(MarkupSteps(ScanAll(piece, ScanMarkupNode), false) == MarkupSteps(ScanAll(piece, ScanNode), true))
            << testing::PrintToString(piece);
      }
    }
  }
  std::mt19937 random(15);
  for (int i = 0; i < 50000; ++i) {
    const std::u16string text = RandomMarkup(random);
    ASSERT_TRUE(MarkupSteps(ScanAll(text, ScanMarkupNode), false) == MarkupSteps(ScanAll(text, ScanNode), true))
        << testing::PrintToString(text);
  }
}

// Inside a document type body the attribute state carries over from one
// nested node to the next, so a tag may begin after '=' with its name's last
// unit a quote.
TEST(ScanRules, StateCarriedThroughADocumentTypeBody) {
  for (const char16_t* text : {u"<!DOCTYPE r [<a b=><c\"/>]>", u"<!DOCTYPE r [<a b=><c'/>]>", u"<!DOCTYPE r [<a b=><c/>]>",
                               u"<!DOCTYPE r [<a b=><c d=\"x>y\"/>]>", u"<!DOCTYPE r [<a b=><!ENTITY \"x>\">]>",
                               u"<!DOCTYPE r [<a b=><!-- \" -->]>", u"<!DOCTYPE r [<a b=><?p \"?>]>"}) {
    const std::u16string piece(text);
    EXPECT_TRUE(ScanAll(piece, ScanNode) == ScanAll(piece, ScanNodeByRules)) << "text " << testing::PrintToString(piece);
  }
}

// Runs far longer than one SIMD block, at every alignment of their start, so
// that a search that ends inside a block, at its edge or in a later one is met.
TEST(ScanRules, LongRunsAtEveryAlignment) {
  const std::u16string run(37, u'v');
  const std::u16string bodies[] = {u"<a b=\"" + run + u"\" c='" + run + u"'/>", u"<a b=" + run + u"/>",
                                   run + u">" + run + u"<x/>", u"</" + run + u" " + run + u">",
                                   u"< " + run + u"=\"" + run + u"<b>", u"<a " + run,
                                   // Names with units below '@' that do not end them.
                                   u"<n" + run + u"1:-.\x01" + run + u" a='" + run + u"'/></n" + run + u"9\x1f>"};
  for (const std::u16string& body : bodies) {
    for (size_t lead = 0; lead < 24; ++lead) {
      const std::u16string text = std::u16string(lead, u' ') + body;
      for (size_t cut = text.size() - 20; cut <= text.size(); ++cut) {
        const std::u16string piece = text.substr(0, cut);
        EXPECT_TRUE(ScanAll(piece, ScanNode) == ScanAll(piece, ScanNodeByRules)) << "lead " << lead << ", cut " << cut;
      }
    }
  }
}

// Start tags of many short attributes, so that every unit of the walk ('=',
// the quotes, the value, '>') falls on every place of a 64-byte line: its
// last units and the first of the next included, and the text cut anywhere.
TEST(ScanRules, AttributesAtEveryPlaceOfALine) {
  std::u16string attributes;
  for (int i = 0; i < 12; ++i) attributes += u" b=\"" + std::u16string(static_cast<size_t>(i % 4), u'v') + u"\"";
  const std::u16string bodies[] = {u"<a" + attributes + u"/>", u"<a" + attributes + u" c='v' d=\"=\" e=x>",
                                   u"<a" + attributes + u" c=\t\"v\">"};
  for (const std::u16string& body : bodies) {
    for (size_t lead = 0; lead < 40; ++lead) {
      const std::u16string text = std::u16string(lead, u' ') + body + u"<x/>";
      for (size_t cut = lead + 1; cut <= text.size(); ++cut) {
        const std::u16string piece = text.substr(0, cut);
        EXPECT_TRUE(ScanAll(piece, ScanNode) == ScanAll(piece, ScanNodeByRules)) << "lead " << lead << ", cut " << cut;
      }
    }
  }
}

// Start and end tags with names of every length around one block, ended by
// each kind of unit, with name units below '@' at every place, cut anywhere.
TEST(ScanRules, ShortNamesOfEveryLength) {
  const std::u16string enders[] = {u">", u"/>", u" a='>'>", u"\t>", u"\n/>", u"=x>", u"<b>", u""};
  for (const char16_t* opening : {u"<", u"</"}) {
    for (size_t length = 1; length <= 12; ++length) {
      for (size_t inner = 0; inner <= length; ++inner) {
        std::u16string name(length, u'n');
        if (inner < length) name[inner] = inner % 2 == 0 ? u'1' : u':'; // below '@', yet a name unit
        for (const std::u16string& ender : enders) {
          const std::u16string text = opening + name + ender + u"<x>";
          for (size_t cut = 1; cut <= text.size(); ++cut) {
            const std::u16string piece = text.substr(0, cut);
            EXPECT_TRUE(ScanAll(piece, ScanNode) == ScanAll(piece, ScanNodeByRules))
                << testing::PrintToString(piece);
          }
        }
      }
    }
  }
}

// Runs of malformed markup long enough to fill the diagnostics, after which
// the scanner takes its short path for bad tags that end at once.
TEST(ScanRules, RunsOfBadTagsPastAFullReport) {
  static const char16_t* const PIECES[] = {u"<<", u"< ", u"<>", u"< >", u"<=>", u"<1<", u"< x>", u"<@\"<", u"<a/>", u"x"};
  std::mt19937 random(4126);
  for (int round = 0; round < 40; ++round) {
    // From round 20 on, floods: each piece repeated up to 40 times, so that
    // runs of one node repeated end in every way and at every length.
    std::u16string text;
    for (int i = 0; i < 400; ++i) {
      const char16_t* const piece = PIECES[random() % std::size(PIECES)];
      for (int copies = round < 20 ? 1 : static_cast<int>(random() % 40) + 1; copies > 0; --copies) text += piece;
    }
    EXPECT_TRUE(ScanAll(text, ScanNode) == ScanAll(text, ScanNodeByRules)) << "round " << round;

    // A skipped run is exactly what node-by-node scans past a full report
    // would cross: bad tags of two or three units that record nothing.
    std::u16string stored;
    stored.reserve(text.size() + UNIT_SEARCH_SLACK);
    stored.assign(text);
    ScanToken full;
    full.diagnostics.assign(REPORT_SIZE_LIMIT, u'x');
    for (int32_t from = 0; from < static_cast<int32_t>(text.size()); ++from) {
      const int32_t end = SkipShortBadTags(stored.c_str(), from);
      ScanCursor cursor;
      cursor.text = stored.c_str();
      cursor.pos = from;
      while (cursor.pos < end) {
        ASSERT_EQ(ScanNode(cursor, full), SCAN_MALFORMED) << "round " << round << ", from " << from;
        ASSERT_TRUE(full.length == 2 || full.length == 3) << "round " << round << ", from " << from;
      }
      ASSERT_EQ(cursor.pos, end) << "round " << round << ", from " << from;
      ASSERT_EQ(full.diagnostics.size(), REPORT_SIZE_LIMIT) << "round " << round << ", from " << from;
    }
  }
}

// The searches the scanner is built on, against a plain loop, for every text
// length and start across several 64-byte lines, with the stop unit or the
// end of the text at every place.
TEST(UnitSearch, FindsTheFirstStopAtEveryLengthAndAlignment) {
  std::vector<char16_t> buffer(256, u'x');
  for (size_t start = 0; start < 40; ++start) {
    for (size_t length = 0; length < 200; ++length) {
      std::fill(buffer.begin(), buffer.end(), u'x');
      buffer[start + length] = 0;
      const char16_t* text = buffer.data() + start;
      ASSERT_EQ(TextLength(text), length) << "start " << start;
      ASSERT_EQ(FindUnit<u'>'>(text, 0), static_cast<int32_t>(length));
      ASSERT_EQ(FindUnitNear<u'>'>(text, 0), static_cast<int32_t>(length));
      if (length > 0) {
        buffer[start + length / 2] = u'>';
        ASSERT_EQ((FindUnit<u'=', u'>'>(text, 0)), static_cast<int32_t>(length / 2)) << "start " << start;
        for (int32_t from = 0; from <= static_cast<int32_t>(length / 2); ++from)
          ASSERT_EQ((FindUnitNear<u'=', u'>'>(text, from)), static_cast<int32_t>(length / 2)) << "from " << from;
        ASSERT_EQ(TextLength(text), length);
      }
    }
  }
}

// The end of a periodic run, against a plain loop, for several periods, with
// the break, or the end of the text, at every place and alignment.
TEST(UnitSearch, FindsWhereARepeatingRunStops) {
  std::vector<char16_t> buffer(256 + UNIT_SEARCH_SLACK);
  for (int32_t period = 1; period <= 12; ++period) {
    for (int32_t start = 0; start < 8; ++start) {
      for (int32_t stop = start + period; stop < 200; ++stop) {
        std::fill(buffer.begin(), buffer.end(), char16_t{0});
        for (int32_t i = start; i < 220; ++i) buffer[static_cast<size_t>(i)] = static_cast<char16_t>(u'a' + (i - start) % period);
        // A different unit at `stop`, or the end of the text there.
        buffer[static_cast<size_t>(stop)] = stop % 3 == 0 ? char16_t{0} : u'#';
        int32_t want = start + period;
        while (buffer[static_cast<size_t>(want)] == buffer[static_cast<size_t>(want - period)]) ++want;
        ASSERT_EQ(FindPeriodEnd(buffer.data(), start + period, period), want) << "period " << period << ", stop " << stop;
      }
    }
  }
}

} // namespace
