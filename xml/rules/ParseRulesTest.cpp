// The accelerated parse against the rules layer: runs of short start tags,
// end-tag runs, floods of lone end tags and bad tags, pending records and the
// one-pass implicit close must leave the index, the report and the result the
// rules leave, on every shape generated here.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "xml/XmlDocument.h"
#include "xml/testing/IndexComparison.h"
#include "xml/testing/IndexInvariants.h"

namespace {

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

void ExpectSameAsRules(const std::u16string& text) {
  const std::string context = Narrow(text.size() <= 300 ? text : text.substr(0, 300) + u"...");
  ASSERT_EQ(DifferenceFromRules(text), "") << context;
  CXmlDocument document(text.c_str());
  ASSERT_EQ(CheckIndexInvariants(document), "") << context;
}

const std::u16string PIECES[] = {
    u"<a>",  u"<b>",   u"<c>", u"<a=x>", u"<b[1]>", u"<c x='>'>", u"</a>", u"</b>", u"</c>", u"</a=x>", u"</b[1]>",
    u"</d>", u"</>",   u"<e/>", u"t",    u" ",      u"<!x>",      u"< q>", u"<!-- c -->", u"<!DOCTYPE r [<!X>]>",
    u"<<",   u"< ",    u"< >", u"<>",
};

std::u16string RandomNesting(std::mt19937& random, size_t pieces) {
  std::u16string text;
  // Open many first now and then, so that end tags meet deep stacks.
  const bool deep = random() % 3 == 0;
  // Fill the report first now and then, so that what follows meets a full one.
  if (random() % 4 == 0) {
    for (int i = 0; i < 40; ++i) text += u"< q>";
  }
  for (size_t i = 0; i < pieces; ++i) {
    const size_t piece = deep && i < pieces / 2 ? random() % 6 : random() % std::size(PIECES);
    text += PIECES[piece];
  }
  if (random() % 8 == 0) text += u"<a"; // unterminated at the end
  return text;
}

TEST(ParseRules, GeneratedNestingsGiveTheRulesIndex) {
  std::mt19937 random(4242);
  for (int round = 0; round < 4000; ++round) {
    ExpectSameAsRules(RandomNesting(random, random() % 60));
    if (HasFatalFailure()) return;
  }
}

std::u16string Repeat(const std::u16string& piece, int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(ParseRules, DeepShapesGiveTheRulesIndex) {
  const auto repeat = Repeat;
  const std::u16string shapes[] = {
      repeat(u"<a>", 300),
      repeat(u"<a>", 300) + repeat(u"</z>", 300),
      u"<r>" + repeat(u"<a>", 300) + u"</r>",
      repeat(u"<a><b/>", 150) + repeat(u"</z>", 150),
      repeat(u"<a><b><!x>", 100) + repeat(u"</a>", 50),
      repeat(u"<a><b>", 100) + repeat(u"</a>", 100),
      u"<r>" + repeat(u"<a><c/><d/>", 100) + u"</r>" + repeat(u"<a>", 20),
      // Lone end tags far past a full report: runs of one tag, copies that
      // differ in a unit, a copy cut off by the end of the text.
      repeat(u"<a>", 50) + repeat(u"</z>", 100) + u"</z ></zz></z>" + repeat(u"</z>", 30) + u"<b>" +
          repeat(u"</z>", 30) + u"</b>" + repeat(u"</z>", 20) + u"</a></z",
      repeat(u"<a>", 40) + repeat(u"</z x='1'>", 60) + u"</z x='2'>" + repeat(u"</z x='1'>", 5) + u"</z x='1'",
      // Runs of end tags, some closing the innermost element as it was
      // opened, some only by the name test or with more after the name.
      repeat(u"<ab><a x='1'><a=b>", 40) + repeat(u"</a></a ></ab>", 20) + repeat(u"</a=b></a></aB></ab>", 20) +
          u"</ab",
      // Bad tags far past a full report, between elements and at the end.
      u"<r>" + repeat(u"<<", 400) + u"<a>" + repeat(u"< ", 400) + u"<b/>< >" + repeat(u"<>", 300) + u"</a></r><<",
      repeat(u"<a><<< <>", 200) + u"< q>" + repeat(u"<<", 200) + u"<!x>" + repeat(u"<=<", 200),
  };
  for (const auto& text : shapes) {
    ExpectSameAsRules(text);
    if (HasFatalFailure()) return;
  }
}

// Elements opened by a run of short start tags ("<a>", "<ab>") get their
// records only once their final form is known: each shape ends such a run
// with another kind of step, with and without a full report.
TEST(ParseRules, RunsOfShortStartTagsGiveTheRulesIndex) {
  const std::u16string fullReport = Repeat(u"< q>", 40);
  const std::u16string shapes[] = {
      u"<r><a><b><c x='1'><d><e></e></d></c></b></a></r>", // a start tag with attributes
      u"<r><a><b>text<c/><d></d></b></a></r>",               // text, then an empty element
      u"<r><a><!-- c --><b><?p?><c></c></b></a></r>",        // comments and processing instructions
      u"<r><a><b></b><c></c></a></r>",                       // a start tag after a closed child
      u"<r><a><ab><b></z><c></c></b></ab></a></r>",          // a lone end tag, then a child
      u"<r><a><b></z></z><c/></r>",                          // lone end tags, then an outer end tag
      u"<r><a><b><<<c></r>",                                 // malformed markup inside the run
      u"<r><a><b><c></a></r>",                               // an end tag closing an element of the run
      u"<r><q x='1'><a><b><c></r>",                          // an outer end tag closing the whole run
      u"<r><a><b></b><c>",                                   // the end of the text after a closed child
      u"<r><a><b></z>",                                      // the end of the text after a lone end tag
      u"<a><b><c",                                           // a run cut off by the end of the text
      u"<r><a><b></b></z><c><d></c></a></r>",
      u"<r><ab><a><ab></r><a><b><c></b>",
      // copies of one tag straight after it, taken as a series
      u"<r><a><a><a><b><b><a><a></r>",
      u"<r><ab><ab><ab><ab><a><ab><ab></ab></ab></a></ab></ab></ab></ab></r>",
      u"<a><a><a><a><a",  // the last copy cut off
      u"<a><a><a><a/><a>", // a copy of the name but an empty element
      u"<a><ab><ab><a><a></a>",
  };
  for (const auto& shape : shapes) {
    ExpectSameAsRules(shape);
    if (HasFatalFailure()) return;
    ExpectSameAsRules(fullReport + shape);
    if (HasFatalFailure()) return;
  }
  // Runs whose records cross into a second page of the index, closed by end
  // tags, implicitly at the end of the text, and by the end tag of the
  // element that holds them.
  ExpectSameAsRules(u"<r>" + Repeat(u"<a>", INDEX_PAGE_RECORDS) + Repeat(u"</a>", INDEX_PAGE_RECORDS) + u"</r>");
  if (HasFatalFailure()) return;
  const std::u16string beforeThePage = u"<r>" + Repeat(u"<e/>", INDEX_PAGE_RECORDS - 50);
  ExpectSameAsRules(beforeThePage + Repeat(u"<a>", 100));
  if (HasFatalFailure()) return;
  ExpectSameAsRules(beforeThePage + Repeat(u"<a><ab>", 50) + u"</z></r>");
  if (HasFatalFailure()) return;
  // Series of copies around a tag that breaks them, past the name stack's
  // growth steps.
  ExpectSameAsRules(u"<r>" + Repeat(u"<a>", 700) + u"<a x='1'>" + Repeat(u"<ab>", 900) + u"</a></r>");
}

} // namespace
