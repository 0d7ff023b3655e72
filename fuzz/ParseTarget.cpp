// Fuzz target: parsing, navigation and attribute reading.
//
// Input: UTF-16LE units. Piece 0 (up to the first zero unit) is the document
// text; the pieces after it alternate between a path for FindElement and an
// attribute name for ReadAttribute.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/CheckedNavigation.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/IndexComparison.h"
#include "xml/XmlDocument.h"
#include "xml/testing/XmlDocumentTestAccess.h"

namespace {

using Access = CXmlDocumentTestAccess;

// The lookup the change-details extraction makes on every record.
void ReadChangeDetails(CXmlDocument& document) {
  if (fuzz::CheckedFindElement(document, u"Item")) {
    fuzz::CheckedReadAttribute(document, u"ChangType");
    fuzz::CheckedReadAttribute(document, u"ChangProject");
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
  FUZZ_CHECK(document.Text() == text, "SetText keeps a copy of the text");
  FUZZ_CHECK(!wellFormed || document.Report().empty(), "a well-formed text leaves the parse report empty");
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
