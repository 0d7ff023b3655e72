// Fuzz target: parsing, navigation and attribute reading.
//
// Input: UTF-16LE units. Piece 0 (up to the first zero unit) is the document
// text; the pieces after it alternate between a path for FindElement and an
// attribute name for ReadAttribute.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/CheckedNavigation.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "xml/testing/IndexComparison.h"
#include "platform/WideConvert.h"
#include "xml/PreparedName.h"
#include "xml/XmlDocument.h"
#include "xml/testing/XmlDocumentTestAccess.h"

namespace {

using Access = CXmlDocumentTestAccess;

bool IsDiagnosticName(std::u16string_view name) {
  static constexpr std::u16string_view NAMES[] = {
      u"first_tag_syntax", u"exclamation_tag_syntax", u"doctype_tag_syntax", u"comment_tag_syntax",
      u"cdata_section_syntax", u"unterminated_tag_syntax", u"lone_end_tag", u"unended_start_tag",
      u"root_has_sibling", u"no_root_element"};
  return std::find(std::begin(NAMES), std::end(NAMES), name) != std::end(NAMES);
}

// The parse report is itself markup: empty elements named after diagnostics,
// one after another from its first unit to its last, nothing between them, and
// every value escaped, so that it parses without a markup error.
void CheckReport(const BlockString& report) {
  if (report.empty()) return;
  CXmlDocument parsed(report.c_str());
  FUZZ_CHECK((Access::Record(parsed, 0).flags & DOC_MALFORMED) == 0, "the parse report parses without markup errors");
  int32_t end = 0;
  for (ElementId id = Access::Record(parsed, 0).firstChildId; id != 0; id = Access::Record(parsed, id).nextId) {
    const ElementRecord& entry = Access::Record(parsed, id);
    FUZZ_CHECK(entry.start == end, "report entries follow one another with nothing between them");
    FUZZ_CHECK(entry.length == static_cast<int32_t>(entry.startTagLength) && entry.firstChildId == 0 &&
                   report.compare(static_cast<size_t>(entry.start + entry.length - 2), 2, u"/>") == 0,
               "every report entry is an empty element");
    const std::u16string_view tag(report.data() + entry.start + 1, entry.startTagLength - 1);
    FUZZ_CHECK(IsDiagnosticName(tag.substr(0, tag.find_first_of(u" /"))), "every report entry names a diagnostic");
    end = entry.start + entry.length;
  }
  FUZZ_CHECK(end == static_cast<int32_t>(report.size()), "the report ends with its last entry");
}

// What a parse says about each element's markup: a start tag ends with '>'; an
// element closed implicitly is a leaf of its start tag alone; one that is
// neither closed implicitly nor by an end tag is an empty-element tag; a
// closed element ends with the '>' of its end tag. Nesting only deepens: a
// child's level exceeds its parent's, by exactly one where the text has no
// markup error (recovery moves content up but keeps its level).
void CheckElementShapes(const CXmlDocument& document) {
  const std::u16string_view text = document.Text();
  const bool clean = (Access::Record(document, 0).flags & DOC_MALFORMED) == 0;
  for (ElementId id = 1; id < Access::NextRecord(document); ++id) {
    const ElementRecord& element = Access::Record(document, id);
    const size_t start = static_cast<size_t>(element.start);
    FUZZ_CHECK(element.startTagLength >= 2 && text[start + element.startTagLength - 1] == u'>',
               "a start tag ends with '>'");
    FUZZ_CHECK(text[start + static_cast<size_t>(element.length) - 1] == u'>', "an element's markup ends with '>'");
    if ((element.flags & ELEM_UNENDED) != 0) {
      FUZZ_CHECK(element.length == static_cast<int32_t>(element.startTagLength) && element.endTagLength == 0 &&
                     element.firstChildId == 0,
                 "an element closed implicitly is a leaf of its start tag alone");
    } else if (element.length == static_cast<int32_t>(element.startTagLength)) {
      FUZZ_CHECK(text[start + element.startTagLength - 2] == u'/' && element.firstChildId == 0,
                 "an element without end tag that was not closed implicitly is an empty-element tag");
    }
    const uint32_t parentLevel = element.parentId == 0 ? 0 : Access::Record(document, element.parentId).Level() + 1;
    FUZZ_CHECK(element.Level() >= parentLevel, "a child is nested deeper than its parent");
    FUZZ_CHECK(!clean || element.Level() == parentLevel, "without markup errors a child is one level below its parent");
  }
}

// The lookup the change-details extraction makes on every record, by paths
// and strings and by prepared names and numbers: the two agree.
void ReadChangeDetails(CXmlDocument& document) {
  CXmlDocument prepared;
  prepared.SetTextInPlace(document.Text().data());
  const bool found = fuzz::CheckedFindElement(document, u"Item");
  FUZZ_CHECK(prepared.FindElement(CPreparedName(u"Item")) == found, "a prepared name finds what its path finds");
  if (found) {
    const std::u16string type = fuzz::CheckedReadAttribute(document, u"ChangType");
    const std::u16string project = fuzz::CheckedReadAttribute(document, u"ChangProject");
    int32_t typeNumber = 0;
    int32_t projectNumber = 0;
    prepared.ReadIntAttributes(CPreparedName(u"ChangType"), CPreparedName(u"ChangProject"), typeNumber, projectNumber);
    FUZZ_CHECK(typeNumber == platform::_wtoi(type.c_str()) && projectNumber == platform::_wtoi(project.c_str()),
               "the values read as numbers are _wtoi of the values read as strings");
  }
}

// The empty path takes the next element whatever its name, so repeating it
// walks the rest of one level and must stop at its end.
void WalkLevel(CXmlDocument& document) {
  const int32_t records = Access::NextRecord(document);
  int32_t steps = 0;
  while (fuzz::CheckedFindElement(document, u"")) {
    ++steps;
    FUZZ_CHECK(steps < records, "a walk along one level ends after at most every element");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::u16string> pieces = fuzz::PiecesOf(fuzz::UnitsOf(data, size));
  const std::u16string& text = pieces[0];

  CXmlDocument document;
  const bool wellFormed = document.SetText(text.c_str());
  fuzz::CheckDocument(document, "after SetText");
  FUZZ_CHECK_EMPTY(DifferenceFromRules(std::u16string_view(text.c_str())),
                   "the accelerated parse gives the result, the index and the report of the rules");
  FUZZ_CHECK(document.Text() == text, "SetText keeps a copy of the text");
  FUZZ_CHECK(!wellFormed || document.Report().empty(), "a well-formed text leaves the parse report empty");
  CheckReport(document.Report());
  CheckElementShapes(document);
  FUZZ_CHECK(Access::CurrentId(document) == 0 && Access::ParentId(document) == 0 && Access::NodeKind(document) == 0,
             "SetText leaves the position clear");
  FUZZ_CHECK(fuzz::CheckedReadAttribute(document, u"ChangType").empty(),
             "no attribute is read before an element is current");

  // A parse starts from scratch: a document that held another text before
  // ends up with the same index, report and result.
  {
    CXmlDocument reused(pieces.back().c_str());
    FUZZ_CHECK(reused.SetText(text.c_str()) == wellFormed, "SetText's result depends on the text alone");
    FUZZ_CHECK(reused.Report() == document.Report(), "the parse report depends on the text alone");
    FUZZ_CHECK_EMPTY(CompareIndexes(document, reused), "the index depends on the text alone");
  }
  // Read where it lies, the text gives what its copy gives.
  {
    CXmlDocument inPlace;
    FUZZ_CHECK(inPlace.SetTextInPlace(text.c_str()) == wellFormed, "SetTextInPlace's result is SetText's");
    FUZZ_CHECK(inPlace.Text() == text && inPlace.Report() == document.Report(),
               "SetTextInPlace's text and report are SetText's");
    FUZZ_CHECK_EMPTY(CompareIndexes(document, inPlace), "SetTextInPlace's index is SetText's");
  }

  ReadChangeDetails(document);
  fuzz::CheckDocument(document, "after reading the change details");

  fuzz::CPieceReader reader(pieces, 1);
  while (!reader.AtEnd()) {
    fuzz::CheckedFindElement(document, reader.Next());
    fuzz::CheckDocument(document, "after FindElement");
    const std::u16string& name = reader.Next();
    fuzz::CheckedReadAttribute(document, name.c_str());
  }
  fuzz::CheckedReadAttribute(document, nullptr);

  WalkLevel(document);
  fuzz::CheckDocument(document, "after walking a level");

  FUZZ_CHECK(!document.SetText(nullptr), "a document without text is not well formed");
  fuzz::CheckDocument(document, "after SetText(null)");
  FUZZ_CHECK(document.Text().empty() && document.Report().empty(), "no text leaves text and report empty");
  FUZZ_CHECK(Access::Index(document).capacity == 8, "no text drops the index back to 8 records");
  return 0;
}
