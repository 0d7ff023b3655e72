// The parser's recovery against a reference that follows the recovery steps
// literally: end tags searched entry by entry from the top of a stack of
// copied names, and implicitly closed elements handled one level at a time,
// each moving its children up one by one. The parser does the same work in
// linear time; the resulting index and report must not differ.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "xml/ParseReport.h"
#include "xml/Scanner.h"
#include "xml/UnitSearch.h"
#include "xml/XmlDocument.h"
#include "xml/testing/IndexInvariants.h"
#include "xml/testing/XmlDocumentTestAccess.h"

namespace {

struct Record {
  int32_t start = 0;
  int32_t length = 0;
  uint32_t startTagLength = 0;
  uint32_t endTagLength = 0;
  uint32_t flags = 0;
  ElementId parentId = 0;
  ElementId firstChildId = 0;
  ElementId nextId = 0;
  ElementId prevId = 0;
};

struct Parse {
  std::vector<Record> records{Record{}};
  std::u16string report;
  bool wellFormed = false;
};

Parse ParseLiterally(const std::u16string& text) {
  Parse parse;
  std::vector<Record>& r = parse.records;
  std::vector<std::u16string> names{u""}; // entry 0 holds no name
  ElementId parent = 0;
  ElementId first = 0;

  auto closeImplicitly = [&](size_t entry, int32_t closingOffset) {
    r[0].flags |= DOC_MALFORMED;
    while (names.size() - 1 > entry) {
      const ElementId e = parent;
      const ElementId g = r[e].parentId;
      r[e].endTagLength = 0;
      r[e].length = static_cast<int32_t>(r[e].startTagLength);
      r[e].flags |= ELEM_UNENDED;
      if (r[e].flags & ELEM_HAS_ERROR) {
        r[e].flags &= ~ELEM_HAS_ERROR;
        r[g].flags |= ELEM_HAS_ERROR;
      }
      ElementId after = e;
      for (ElementId c = r[e].firstChildId; c != 0;) {
        const ElementId next = r[c].nextId;
        r[c].parentId = g;
        r[after].nextId = c;
        r[c].prevId = after;
        after = c;
        c = next;
      }
      if (r[e].firstChildId != 0) {
        r[r[e].firstChildId].flags &= ~ELEM_FIRST_CHILD;
        r[r[g].firstChildId].prevId = after;
      }
      r[e].firstChildId = 0;
      AddReportEntry(parse.report, u"unended_start_tag", names.back().c_str(), ReportTextAttribute::TagName,
                     r[e].start, closingOffset);
      names.pop_back();
      parent = g;
    }
  };

  // Scanned as stored in a document: the scanner's block loads may reach
  // past the NUL into room the text must keep there.
  std::u16string stored;
  stored.reserve(text.size() + kUnitSearchSlack);
  stored.assign(text);
  ScanCursor cursor;
  cursor.text = stored.c_str();
  ScanToken token;
  for (bool scanning = !text.empty(); scanning;) {
    const int32_t kind = ScanNode(cursor, token);
    const std::u16string name(text, static_cast<size_t>(cursor.tokenStart),
                              static_cast<size_t>(std::max(0, cursor.tokenEnd - cursor.tokenStart + 1)));
    if (kind == START_TAG) {
      const ElementId e = static_cast<ElementId>(r.size());
      r.push_back(Record{});
      if (first == 0) first = e;
      r[e].parentId = parent;
      if (r[parent].firstChildId != 0) {
        const ElementId last = r[r[parent].firstChildId].prevId;
        r[last].nextId = e;
        r[e].prevId = last;
        r[r[parent].firstChildId].prevId = e;
      } else {
        r[parent].firstChildId = e;
        r[e].prevId = e;
        r[e].flags = ELEM_FIRST_CHILD;
      }
      r[e].flags |= static_cast<uint32_t>(names.size() - 1) & ELEM_LEVEL_MASK;
      r[e].start = token.start;
      r[e].startTagLength = static_cast<uint32_t>(token.length) & 0x3FFFFF;
      if (token.tokenFlags & TOKEN_EMPTY_ELEMENT) {
        r[e].length = token.length;
      } else {
        names.push_back(name);
        parent = e;
      }
    } else if (kind == END_TAG) {
      const int32_t n = static_cast<int32_t>(name.size());
      size_t match = 0;
      for (size_t i = names.size() - 1; i >= 1 && match == 0; --i) {
        if (CompareNames(names[i].c_str(), name.c_str(), n) == 0 && IsNameEnd(names[i][static_cast<size_t>(n)]))
          match = i;
      }
      if (match == 0) {
        r[0].flags |= DOC_MALFORMED;
        r[parent].flags |= ELEM_HAS_ERROR;
        AddReportEntry(parse.report, u"lone_end_tag", name.c_str(), ReportTextAttribute::TagName, token.start, -1);
        continue;
      }
      ElementId m = parent;
      for (size_t i = names.size() - 1; i > match; --i) m = r[m].parentId;
      r[m].length = token.start + token.length - r[m].start;
      r[m].endTagLength = static_cast<uint32_t>(token.length) & 0x3FF;
      if (match < names.size() - 1) closeImplicitly(match, cursor.tokenStart - 1);
      parent = r[m].parentId;
      names.pop_back();
    } else if (kind == SCAN_MALFORMED) {
      r[0].flags |= DOC_MALFORMED;
      r[parent].flags |= ELEM_HAS_ERROR;
      parse.report += token.diagnostics;
      token.diagnostics.clear();
    } else if (kind == SCAN_END) {
      if (names.size() > 1) closeImplicitly(0, static_cast<int32_t>(text.size()));
      scanning = false;
    }
  }

  r[0].length = static_cast<int32_t>(text.size());
  if (!text.empty() && first == 0)
    AddReportEntry(parse.report, u"no_root_element", nullptr, ReportTextAttribute::Type, -1, -1);
  else if (first != 0 && r[first].nextId != 0)
    AddReportEntry(parse.report, u"root_has_sibling", nullptr, ReportTextAttribute::Type, -1, -1);
  parse.wellFormed = (r[0].flags & DOC_MALFORMED) == 0 && r[0].firstChildId != 0 && r[r[0].firstChildId].nextId == 0;
  return parse;
}

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Compares every field of every record, the record count, the report and the result.
void ExpectSameAsLiteral(const std::u16string& text) {
  const Parse expected = ParseLiterally(text);
  CXmlDocument document;
  const bool wellFormed = document.SetText(text.c_str());
  const std::string context = Narrow(text.size() <= 300 ? text : text.substr(0, 300) + u"...");
  ASSERT_EQ(CheckIndexInvariants(document), "") << context;
  ASSERT_EQ(wellFormed, expected.wellFormed) << context;
  ASSERT_EQ(document.Report(), expected.report) << context;
  ASSERT_EQ(CXmlDocumentTestAccess::NextRecord(document), static_cast<int32_t>(expected.records.size())) << context;
  for (ElementId id = 0; id < static_cast<ElementId>(expected.records.size()); ++id) {
    const ElementRecord& actual = CXmlDocumentTestAccess::Record(document, id);
    const Record& want = expected.records[static_cast<size_t>(id)];
    ASSERT_EQ(actual.start, want.start) << "record " << id << " of " << context;
    ASSERT_EQ(actual.length, want.length) << "record " << id << " of " << context;
    ASSERT_EQ(actual.startTagLength, want.startTagLength) << "record " << id << " of " << context;
    ASSERT_EQ(actual.endTagLength, want.endTagLength) << "record " << id << " of " << context;
    ASSERT_EQ(actual.flags, want.flags) << "record " << id << " of " << context;
    ASSERT_EQ(actual.parentId, want.parentId) << "record " << id << " of " << context;
    ASSERT_EQ(actual.firstChildId, want.firstChildId) << "record " << id << " of " << context;
    ASSERT_EQ(actual.nextId, want.nextId) << "record " << id << " of " << context;
    ASSERT_EQ(actual.prevId, want.prevId) << "record " << id << " of " << context;
  }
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

TEST(RecoveryReference, GeneratedNestingsGiveTheLiteralIndex) {
  std::mt19937 random(4242);
  for (int round = 0; round < 4000; ++round) {
    ExpectSameAsLiteral(RandomNesting(random, random() % 60));
    if (HasFatalFailure()) return;
  }
}

std::u16string Repeat(const std::u16string& piece, int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(RecoveryReference, DeepShapesGiveTheLiteralIndex) {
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
    ExpectSameAsLiteral(text);
    if (HasFatalFailure()) return;
  }
}

// Elements opened by a run of short start tags ("<a>", "<ab>") get their
// records only once their final form is known: each shape ends such a run
// with another kind of step, with and without a full report.
TEST(RecoveryReference, RunsOfShortStartTagsGiveTheLiteralIndex) {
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
    ExpectSameAsLiteral(shape);
    if (HasFatalFailure()) return;
    ExpectSameAsLiteral(fullReport + shape);
    if (HasFatalFailure()) return;
  }
  // Runs whose records cross into a second page of the index, closed by end
  // tags, implicitly at the end of the text, and by the end tag of the
  // element that holds them.
  ExpectSameAsLiteral(u"<r>" + Repeat(u"<a>", INDEX_PAGE_RECORDS) + Repeat(u"</a>", INDEX_PAGE_RECORDS) + u"</r>");
  if (HasFatalFailure()) return;
  const std::u16string beforeThePage = u"<r>" + Repeat(u"<e/>", INDEX_PAGE_RECORDS - 50);
  ExpectSameAsLiteral(beforeThePage + Repeat(u"<a>", 100));
  if (HasFatalFailure()) return;
  ExpectSameAsLiteral(beforeThePage + Repeat(u"<a><ab>", 50) + u"</z></r>");
  if (HasFatalFailure()) return;
  // Series of copies around a tag that breaks them, past the name stack's
  // growth steps.
  ExpectSameAsLiteral(u"<r>" + Repeat(u"<a>", 700) + u"<a x='1'>" + Repeat(u"<ab>", 900) + u"</a></r>");
}

} // namespace
