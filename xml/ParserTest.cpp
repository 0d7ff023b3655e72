#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <string>
#include <vector>

#include "xml/IndexBuilder.h"
#include "xml/NameStack.h"
#include "xml/XmlDocument.h"
#include "xml/testing/IndexInvariants.h"
#include "xml/testing/RecordDump.h"
#include "xml/testing/XmlDocumentTestAccess.h"

namespace {

using Access = CXmlDocumentTestAccess;

struct ParseCase {
  std::u16string text;
  bool wellFormed;
  std::u16string report;
  std::vector<std::string> records; // record 0 first
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << Narrow(c.text); }

class ParserCases : public testing::TestWithParam<ParseCase> {};

TEST_P(ParserCases, BuildsTheIndexAndTheReport) {
  const ParseCase& c = GetParam();
  CXmlDocument document;
  EXPECT_EQ(document.SetText(c.text.c_str()), c.wellFormed);
  EXPECT_EQ(Narrow(document.Report()), Narrow(c.report));
  EXPECT_EQ(Records(document), c.records);
  EXPECT_EQ(CheckIndexInvariants(document), "");
  EXPECT_EQ(Access::ParentId(document) | Access::CurrentId(document) | Access::ChildId(document) |
                Access::NodeKind(document) | Access::NodeStart(document) | Access::NodeLength(document),
            0)
      << "the position is clear after a parse";
}

INSTANTIATE_TEST_SUITE_P(
    WellFormed, ParserCases,
    testing::Values(
        ParseCase{u"<Item ChangType=\"2\" ChangProject=\"5\"/>", true, u"",
                  {"s0 l38 t0/0 L0 p0 c1 n0 v0", "s0 l38 t38/0 L0 p0 c0 n0 v1 F"}},
        ParseCase{u"<a/>", true, u"", {"s0 l4 t0/0 L0 p0 c1 n0 v0", "s0 l4 t4/0 L0 p0 c0 n0 v1 F"}},
        ParseCase{u"<a><b>x</b><c/></a>", true, u"",
                  {"s0 l19 t0/0 L0 p0 c1 n0 v0", "s0 l19 t3/4 L0 p0 c2 n0 v1 F", "s3 l8 t3/4 L1 p1 c0 n3 v3 F",
                   "s11 l4 t4/0 L1 p1 c0 n0 v2"}},
        // Around the element, only elements count.
        ParseCase{u"<?xml version=\"1.0\"?>\n<!DOCTYPE r><!-- c --><r><![CDATA[<x>]]></r> t",
                  true, u"", {"s0 l68 t0/0 L0 p0 c1 n0 v0", "s44 l22 t3/4 L0 p0 c0 n0 v1 F"}},
        // An end tag closes an open element whose name continues with = [ or ].
        ParseCase{u"<a=b><c[1]></c></a>", true, u"",
                  {"s0 l19 t0/0 L0 p0 c1 n0 v0", "s0 l19 t5/4 L0 p0 c2 n0 v1 F", "s5 l10 t6/4 L1 p1 c0 n0 v2 F"}},
        ParseCase{u"<a></a >", true, u"", {"s0 l8 t0/0 L0 p0 c1 n0 v0", "s0 l8 t3/5 L0 p0 c0 n0 v1 F"}}));

INSTANTIATE_TEST_SUITE_P(
    Recovered, ParserCases,
    testing::Values(
        ParseCase{u"<Item ChangType=\"2\">", false,
                  u"<unended_start_tag tagname=\"Item\" offset=\"0\" offset2=\"20\"/>",
                  {"s0 l20 t0/0 L0 p0 c1 n0 v0 M", "s0 l20 t20/0 L0 p0 c0 n0 v1 F U"}},
        ParseCase{u"<Item/></x>", false, u"<lone_end_tag tagname=\"x\" offset=\"7\"/>",
                  {"s0 l11 t0/0 L0 p0 c1 n0 v0 E M", "s0 l7 t7/0 L0 p0 c0 n0 v1 F"}},
        ParseCase{u"<a/><Item/>", false, u"<root_has_sibling/>",
                  {"s0 l11 t0/0 L0 p0 c1 n0 v0", "s0 l4 t4/0 L0 p0 c0 n2 v2 F", "s4 l7 t7/0 L0 p0 c0 n0 v1"}},
        ParseCase{u"<a/><b/><c/>", false, u"<root_has_sibling/>",
                  {"s0 l12 t0/0 L0 p0 c1 n0 v0", "s0 l4 t4/0 L0 p0 c0 n2 v3 F", "s4 l4 t4/0 L0 p0 c0 n3 v1",
                   "s8 l4 t4/0 L0 p0 c0 n0 v2"}},
        ParseCase{u"<r><a><b/><c/></r>", false, u"<unended_start_tag tagname=\"a\" offset=\"3\" offset2=\"15\"/>",
                  {"s0 l18 t0/0 L0 p0 c1 n0 v0 M", "s0 l18 t3/4 L0 p0 c2 n0 v1 F", "s3 l3 t3/0 L1 p1 c0 n3 v4 F U",
                   "s6 l4 t4/0 L2 p1 c0 n4 v2", "s10 l4 t4/0 L2 p1 c0 n0 v3"}},
        ParseCase{u"<a><b></a></b>", false,
                  u"<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"7\"/>"
                  u"<lone_end_tag tagname=\"b\" offset=\"10\"/>",
                  {"s0 l14 t0/0 L0 p0 c1 n0 v0 E M", "s0 l10 t3/4 L0 p0 c2 n0 v1 F", "s3 l3 t3/0 L1 p1 c0 n0 v2 F U"}},
        ParseCase{u"<r>< q/><s/></r>", false, u"<first_tag_syntax offset=\"3\"/>",
                  {"s0 l16 t0/0 L0 p0 c1 n0 v0 M", "s0 l16 t3/4 L0 p0 c2 n0 v1 F E", "s8 l4 t4/0 L1 p1 c0 n0 v2 F"}},
        ParseCase{u"", false, u"", {"s0 l0 t0/0 L0 p0 c0 n0 v0"}},
        ParseCase{u"abc", false, u"<no_root_element/>", {"s0 l3 t0/0 L0 p0 c0 n0 v0"}},
        ParseCase{u" \n\t", false, u"<no_root_element/>", {"s0 l3 t0/0 L0 p0 c0 n0 v0"}},
        ParseCase{u"<a", false, u"<unterminated_tag_syntax type=\"start_tag\" offset=\"0\"/><no_root_element/>",
                  {"s0 l2 t0/0 L0 p0 c0 n0 v0 E M"}},
        ParseCase{u"<a></b></a>", false, u"<lone_end_tag tagname=\"b\" offset=\"3\"/>",
                  {"s0 l11 t0/0 L0 p0 c1 n0 v0 M", "s0 l11 t3/4 L0 p0 c0 n0 v1 F E"}},
        ParseCase{u"<a></x&y></a>", false, u"<lone_end_tag tagname=\"x&amp;y\" offset=\"3\"/>",
                  {"s0 l13 t0/0 L0 p0 c1 n0 v0 M", "s0 l13 t3/4 L0 p0 c0 n0 v1 F E"}},
        ParseCase{u"<a><!x></a>", false, u"<exclamation_tag_syntax offset=\"3\"/>",
                  {"s0 l11 t0/0 L0 p0 c1 n0 v0 M", "s0 l11 t3/4 L0 p0 c0 n0 v1 F E"}},
        // Names compare exactly: neither a shorter nor a differently cased name closes.
        ParseCase{u"<a></a=b></A>", false,
                  u"<lone_end_tag tagname=\"a=b\" offset=\"3\"/><lone_end_tag tagname=\"A\" offset=\"9\"/>"
                  u"<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"13\"/>",
                  {"s0 l13 t0/0 L0 p0 c1 n0 v0 E M", "s0 l3 t3/0 L0 p0 c0 n0 v1 F U"}},
        // The innermost open element of the name wins.
        ParseCase{u"<a><b><a><c></a>", false,
                  u"<unended_start_tag tagname=\"c\" offset=\"9\" offset2=\"13\"/>"
                  u"<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"16\"/>"
                  u"<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"16\"/><root_has_sibling/>",
                  {"s0 l16 t0/0 L0 p0 c1 n0 v0 M", "s0 l3 t3/0 L0 p0 c0 n2 v3 F U", "s3 l3 t3/0 L1 p0 c0 n3 v1 U",
                   "s6 l10 t3/4 L2 p0 c4 n0 v2", "s9 l3 t3/0 L3 p3 c0 n0 v4 F U"}},
        // An error goes with the content to the element that finally holds it.
        ParseCase{u"<r><a><!x></r>", false,
                  u"<exclamation_tag_syntax offset=\"6\"/><unended_start_tag tagname=\"a\" offset=\"3\" offset2=\"11\"/>",
                  {"s0 l14 t0/0 L0 p0 c1 n0 v0 M", "s0 l14 t3/4 L0 p0 c2 n0 v1 F E", "s3 l3 t3/0 L1 p1 c0 n0 v2 F U"}},
        ParseCase{u"<a><b><!x>", false,
                  u"<exclamation_tag_syntax offset=\"6\"/>"
                  u"<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"10\"/>"
                  u"<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"10\"/><root_has_sibling/>",
                  {"s0 l10 t0/0 L0 p0 c1 n0 v0 E M", "s0 l3 t3/0 L0 p0 c0 n2 v2 F U", "s3 l3 t3/0 L1 p0 c0 n0 v1 U"}},
        // Each scanner entry reaches the report once; those of a document type
        // that still closes wait for the next malformed node.
        ParseCase{u"<a><!x><!y></a>", false,
                  u"<exclamation_tag_syntax offset=\"3\"/><exclamation_tag_syntax offset=\"7\"/>",
                  {"s0 l15 t0/0 L0 p0 c1 n0 v0 M", "s0 l15 t3/4 L0 p0 c0 n0 v1 F E"}},
        ParseCase{u"<!DOCTYPE r [<!X>]><a/>", true, u"",
                  {"s0 l23 t0/0 L0 p0 c1 n0 v0", "s19 l4 t4/0 L0 p0 c0 n0 v1 F"}},
        ParseCase{u"<!DOCTYPE r [<!X>]><a/><!y>", false,
                  u"<doctype_tag_syntax offset=\"0\"/><exclamation_tag_syntax offset=\"23\"/>",
                  {"s0 l27 t0/0 L0 p0 c1 n0 v0 E M", "s19 l4 t4/0 L0 p0 c0 n0 v1 F"}}));

TEST(Parser, RootHasSiblingIsNotReportedForOneTopLevelElement) {
  // Only the first element's next sibling counts: one element, then text.
  CXmlDocument document(u"<a/>text");
  EXPECT_EQ(Narrow(document.Report()), "");
  EXPECT_EQ(CheckIndexInvariants(document), "");
}

TEST(Parser, SetTextStartsFromScratch) {
  CXmlDocument document(u"<a><b/></a></x>");
  EXPECT_FALSE(document.Report().empty());
  EXPECT_EQ(CheckIndexInvariants(document), "");
  EXPECT_TRUE(document.SetText(u"<c/>"));
  EXPECT_EQ(CheckIndexInvariants(document), "");
  EXPECT_EQ(Narrow(document.Report()), "");
  EXPECT_EQ(Records(document), (std::vector<std::string>{"s0 l4 t0/0 L0 p0 c1 n0 v0", "s0 l4 t4/0 L0 p0 c0 n0 v1 F"}));

  EXPECT_FALSE(document.SetText(nullptr));
  EXPECT_EQ(Narrow(document.Text()), "");
  EXPECT_EQ(Narrow(document.Report()), "");
  EXPECT_EQ(Access::Index(document).capacity, 8);
  EXPECT_EQ(Records(document), (std::vector<std::string>{"s0 l0 t0/0 L0 p0 c0 n0 v0"}));
  EXPECT_EQ(CheckIndexInvariants(document), "");
}

TEST(Parser, CopiesTheTextUpToItsNul) {
  std::u16string text = u"<a/>";
  text.push_back(0);
  text += u"<b/>";
  CXmlDocument document(text.c_str());
  EXPECT_EQ(document.Text(), u"<a/>");
  text[1] = u'x'; // the document keeps no pointer to the caller's text
  EXPECT_EQ(document.Text(), u"<a/>");
  EXPECT_EQ(Access::NextRecord(document), 2);
  EXPECT_EQ(CheckIndexInvariants(document), "");
}

TEST(Parser, NestsSevenLevelsThroughTheFirstNameStackGrowth) {
  std::u16string text;
  for (char16_t name = u'a'; name < u'a' + 7; ++name) text += std::u16string(u"<") + name + u">";
  for (char16_t name = u'a' + 6; name >= u'a'; --name) text += std::u16string(u"</") + name + u">";
  CXmlDocument document(text.c_str());
  EXPECT_TRUE(document.SetText(text.c_str()));
  EXPECT_EQ(CheckIndexInvariants(document), "");
  for (ElementId id = 1; id <= 7; ++id) {
    const ElementRecord& record = Access::Record(document, id);
    EXPECT_EQ(record.Level(), static_cast<uint32_t>(id - 1));
    EXPECT_EQ(record.parentId, id - 1);
    EXPECT_EQ(record.firstChildId, id < 7 ? id + 1 : 0);
    EXPECT_EQ(record.length, 56 - 7 * id) << "record " << id << " runs from its start tag to its end tag";
  }
}

// Names of one and two units open one another without attributes, with
// names the short path does not take ("c1": a digit ends no name but lies
// below '@'; "e:f": three units) between them, past the growth of the index
// and of the name stack; closed by end tags, or left open to the end.
TEST(Parser, RunsOfShortStartTagsNestLikeAnyOther) {
  const std::u16string names[] = {u"a", u"ab", u"a", u"c1", u"ab", u"e:f"};
  constexpr int32_t LEVELS = 1000;
  for (const bool closed : {true, false}) {
    std::u16string text;
    std::vector<int32_t> starts;
    std::vector<int32_t> ends(LEVELS, 0);
    for (int32_t i = 0; i < LEVELS; ++i) {
      starts.push_back(static_cast<int32_t>(text.size()));
      text += u"<" + names[i % 6] + u">";
    }
    if (closed) {
      for (int32_t i = LEVELS - 1; i >= 0; --i) {
        text += u"</" + names[i % 6] + u">";
        ends[static_cast<size_t>(i)] = static_cast<int32_t>(text.size());
      }
    }
    CXmlDocument document;
    EXPECT_EQ(document.SetText(text.c_str()), closed);
    EXPECT_EQ(CheckIndexInvariants(document), "");
    for (ElementId id = 1; id <= LEVELS; ++id) {
      const ElementRecord& record = Access::Record(document, id);
      const int32_t startTag = static_cast<int32_t>(names[(id - 1) % 6].size()) + 2;
      EXPECT_EQ(record.start, starts[static_cast<size_t>(id - 1)]) << id;
      EXPECT_EQ(record.startTagLength, static_cast<uint32_t>(startTag)) << id;
      if (closed) {
        EXPECT_EQ(record.Level(), static_cast<uint32_t>(id - 1)) << id;
        EXPECT_EQ(record.parentId, id - 1) << id;
        EXPECT_EQ(record.firstChildId, id < LEVELS ? id + 1 : 0) << id;
        EXPECT_EQ(record.start + record.length, ends[static_cast<size_t>(id - 1)]) << id;
      } else {
        EXPECT_EQ(record.parentId, 0) << id;
        EXPECT_EQ(record.length, startTag) << id;
        EXPECT_NE(record.flags & ELEM_UNENDED, 0u) << id;
      }
    }
  }
}

TEST(Parser, ParserEntriesStopAtTheLimitScannerEntriesDoNot) {
  // 100 lone end tags: the report stops taking entries at 1000 units.
  std::u16string text = u"<a>";
  for (int i = 0; i < 100; ++i) text += u"</b>";
  text += u"</a>";
  CXmlDocument lone(text.c_str());
  const BlockString& report = lone.Report();
  EXPECT_GE(report.size(), 1000u);
  EXPECT_LT(report.size(), 1000u + 40u);
  EXPECT_EQ(report.substr(0, 38), u"<lone_end_tag tagname=\"b\" offset=\"3\"/>");
  EXPECT_EQ(CheckIndexInvariants(lone), "");

  // Malformed nodes append their entries by concatenation, past the limit,
  // each once and in order; the parser's own entries after them are dropped
  // once the report is full, here the lone end tag and the unended element.
  struct {
    std::u16string before, piece, after;
    int count;
    std::string (*entry)(int index);
    std::string end;
  } const floods[] = {
      {u"<a>", u"<!x>", u"</b>", 100,
       [](int i) { return "<exclamation_tag_syntax offset=\"" + std::to_string(3 + 4 * i) + "\"/>"; }, ""},
      {u"", u"<<", u"", 34, [](int i) { return "<first_tag_syntax offset=\"" + std::to_string(2 * i) + "\"/>"; },
       "<unterminated_tag_syntax type=\"tag\" offset=\"66\"/>"},
      {u"", u"<<", u"", 1 << 19,
       [](int i) { return "<first_tag_syntax offset=\"" + std::to_string(2 * i) + "\"/>"; },
       "<unterminated_tag_syntax type=\"tag\" offset=\"1048574\"/>"},
  };
  for (const auto& flood : floods) {
    text = flood.before;
    std::string expected;
    for (int i = 0; i < flood.count; ++i) {
      text += flood.piece;
      expected += flood.entry(i);
    }
    text += flood.after;
    expected += flood.end;
    SCOPED_TRACE(Narrow(flood.piece) + " x" + std::to_string(flood.count));
    CXmlDocument malformed(text.c_str());
    EXPECT_EQ(CheckIndexInvariants(malformed), "");
    const std::string actual = Narrow(malformed.Report());
    EXPECT_TRUE(actual == expected) << "report of " << actual.size() << " units, not " << expected.size()
                                    << "; from unit " << std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first - actual.begin();
  }
}

TEST(Parser, FieldsKeepTheLowBitsOfWideValues) {
  // An end tag of 1030 units keeps 1030 & 1023 in endTagLength; the length is whole.
  std::u16string text = u"<a></a" + std::u16string(1026, u' ') + u">";
  CXmlDocument document(text.c_str());
  EXPECT_EQ(Access::Record(document, 1).endTagLength, 1030u & 1023u);
  EXPECT_EQ(Access::Record(document, 1).length, 1033);
  EXPECT_EQ(CheckIndexInvariants(document), "");

  // 65537 nested elements: the innermost has level 65536, kept as 0.
  std::u16string deep;
  for (int i = 0; i < 65537; ++i) deep += u"<a>";
  CXmlDocument nested(deep.c_str());
  EXPECT_EQ(Access::Record(nested, 65536).Level(), 65535u);
  EXPECT_EQ(Access::Record(nested, 65537).Level(), 0u);
  EXPECT_EQ(CheckIndexInvariants(nested), "");
}

// Shapes that a literal reading of the recovery would make quadratic. Each
// must parse in about the time of a well-formed text of the same size; the
// bound is wide, so that only quadratic work can exceed it.
TEST(Parser, HostileShapesParseInLinearTime) {
  // The rules layer closes elements one level at a time and seeks end tags
  // entry by entry: what this measures is the accelerated parse.
  if (DOCUMENT_PARSE_LAYER == ParseLayer::Rules) GTEST_SKIP() << "the cost of the accelerated parse";
  constexpr int COUNT = 250000; // about a megabyte of text each
  auto repeat = [](const char16_t* piece, int count) {
    std::u16string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
  };
  std::u16string distinctNames;
  for (int i = 0; i < COUNT / 2; ++i) {
    distinctNames += u"<n";
    for (char digit : std::to_string(i)) distinctNames += static_cast<char16_t>(digit);
    distinctNames += u">";
  }
  const std::u16string shapes[] = {
      repeat(u"<a>", COUNT),                                      // closed at the end, one level at a time
      repeat(u"<a>", COUNT) + repeat(u"</z>", COUNT),             // end tags searching a deep stack
      u"<r>" + repeat(u"<a>", COUNT) + u"</r>",                   // closed by an outer end tag
      repeat(u"<a><b/>", COUNT / 2) + repeat(u"</z>", COUNT / 2), // children moved up at the end
      u"<x" + repeat(u"=x", COUNT) + u"><b></z></x>",             // a long name with many prefixes
      distinctNames + repeat(u"</z>", COUNT / 2),                 // many names in the end-tag index
  };
  for (const std::u16string& text : shapes) {
    CXmlDocument document;
    const auto begin = std::chrono::steady_clock::now();
    document.SetText(text.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(seconds, 5.0) << Narrow(text.substr(0, 20)) << "... took " << seconds << " s";
    EXPECT_EQ(CheckIndexInvariants(document), "");
  }
}

} // namespace

namespace {

TEST(Parser, TheReportPastTheLimitIsThatOfTheTextAsParsed) {
  // The entries past the limit are composed from the text when the report is
  // first read: an edit made before that, or a text read in place, must not
  // change them.
  std::u16string text;
  for (int i = 0; i < 60; ++i) text += u"<!x>";
  text += u"<a/><<";
  const BlockString expected = CXmlDocument(text.c_str()).Report();
  ASSERT_GT(expected.size(), 60u * 30);

  CXmlDocument edited(text.c_str());
  ASSERT_TRUE(edited.FindElement(u"a"));
  ASSERT_TRUE(edited.SetIntAttribute(u"n", 12345));
  EXPECT_EQ(edited.Report(), expected);

  std::u16string stored = text;
  stored.reserve(text.size() + 64);
  CXmlDocument inPlace;
  inPlace.SetTextInPlace(stored.c_str());
  EXPECT_EQ(inPlace.Report(), expected);
  inPlace.SetText(u"<b>");
  EXPECT_EQ(Narrow(inPlace.Report()), "<unended_start_tag tagname=\"b\" offset=\"0\" offset2=\"3\"/>");
}

} // namespace
