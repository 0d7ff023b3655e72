/*
 * Wraps navigation and attribute reading in checks that abort the process when a promise is
 * broken. The test access class exposes the document's internal position, which is captured before
 * and after a search and compared. The wrappers do not check the index themselves; callers run the
 * document check for that, after a parse, search or edit.
 */
#include "fuzz/CheckedNavigation.h"

#include "fuzz/FuzzCheck.h"
#include "xml/testing/IndexInvariants.h"
#include "xml/testing/XmlDocumentTestAccess.h"

namespace fuzz {
namespace {

using Access = CXmlDocumentTestAccess;

// The defaulted comparison covers every field, so a field added here also becomes part of what a
// failed search must leave unchanged.
struct SPosition {
  ElementId parent;
  ElementId current;
  ElementId child;
  int32_t kind;

  static SPosition Of(const CXmlDocument& document) {
    return {Access::ParentId(document), Access::CurrentId(document), Access::ChildId(document),
            Access::NodeKind(document)};
  }
  bool operator==(const SPosition&) const = default;
};

} // namespace

void CheckDocument(const CXmlDocument& document, const char* when) {
  FUZZ_CHECK_EMPTY(CheckIndexInvariants(document), when);
  const int32_t records = Access::NextRecord(document);
  const SPosition position = SPosition::Of(document);
  // Zero is allowed in these three checks: it stands for the document level as parent, and for
  // none as current element or child. The ranges are checked before the current id is used below
  // to look up a record.
  FUZZ_CHECK(position.parent >= 0 && position.parent < records, "the parent position is a record in use");
  FUZZ_CHECK(position.current >= 0 && position.current < records, "the current element is a record in use");
  FUZZ_CHECK(position.child >= 0 && position.child < records, "the current child is a record in use");
  FUZZ_CHECK(position.kind == 0 || position.kind == NodeKind::START_TAG, "the current node is none or an element");
  FUZZ_CHECK(position.current == 0 || Access::Record(document, position.current).parentId == position.parent,
             "the current element is a child of the parent position");
  FUZZ_CHECK(Access::NodeStart(document) == 0 && Access::NodeLength(document) == 0,
             "no node other than an element is ever current");
}

bool CheckedFindElement(CXmlDocument& document, const std::u16string& path) {
  const SPosition before = SPosition::Of(document);
  // A copy is needed because Text() gives a view; a kept view could show the same changed units on
  // both sides of the comparison.
  const std::u16string textBefore(document.Text());
  const bool found = document.FindElement(path.c_str());
  const SPosition after = SPosition::Of(document);
  FUZZ_CHECK(document.Text() == textBefore, "FindElement leaves the text alone");
  if (!found) {
    FUZZ_CHECK(after == before, "a failed FindElement changes nothing");
    return false;
  }
  FUZZ_CHECK(path.empty() || path[0] != u'/', "rooted and // paths find nothing");
  FUZZ_CHECK(after.current != 0 && after.kind == NodeKind::START_TAG && after.child == 0,
             "a found element becomes the current element");
  // The searched level: the siblings after the current element, or the
  // children of the parent position.
  const ElementId level = before.current != 0 ? Access::Record(document, before.current).parentId : before.parent;
  FUZZ_CHECK(after.parent == level, "FindElement never descends or climbs");
  if (before.current != 0) {
    // The comparison is strict, so finding the same element again also fails. After an element
    // starting at 3, a sibling at 10 passes.
    FUZZ_CHECK(Access::Record(document, after.current).start > Access::Record(document, before.current).start,
               "FindElement moves forward among the siblings");
  }
  return true;
}

std::u16string CheckedReadAttribute(const CXmlDocument& document, const char16_t* name) {
  const std::u16string textBefore(document.Text());
  std::u16string value = document.ReadAttribute(name);
  FUZZ_CHECK(document.Text() == textBefore, "ReadAttribute leaves the text alone");
  if (Access::CurrentId(document) == 0 || name == nullptr) {
    FUZZ_CHECK(value.empty(), "without a current element or a name there is no attribute value");
  }
  // A loose bound, taken against the whole document: decoding can only shorten, as when the four
  // units of &lt; become one.
  FUZZ_CHECK(value.size() <= document.Text().size(), "a decoded value is never longer than the text it came from");
  return value;
}

} // namespace fuzz
