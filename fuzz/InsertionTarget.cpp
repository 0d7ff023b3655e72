// Fuzz target: element and attribute insertion on parsed documents.
//
// Input: UTF-16LE units cut at zero units. Piece 0 is the document text. Each
// later piece is a command: its first unit chooses the operation and its
// options, the rest is the name (or path) it uses; SetAttribute and
// SetIntAttribute take their value from the piece after the command.
//
//   unit & 3        0 FindElement, 1 AddElement, 2 SetAttribute, 3 SetIntAttribute
//   unit & 4        the name is made a plain name (see PlainName)
//   unit >> 8       SetAttribute: the element, modulo the records in use
//
// After every edit the index invariants are checked. Where the text was parsed
// without markup errors and every edit so far wrote a plain name, a fresh parse
// of the edited text must give the very index the edits kept, markup errors
// included: no stray quote, odd tag name or value such as <a k= /> or
// <a "q k=y/> may let an edit change how the text parses. An
// attribute set under a plain name on the current element must also read back
// as its value, wherever the tag name reads alike to the attribute reader and
// the markup scan (see TagNameReadsAlike).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/CheckedNavigation.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "xml/testing/IndexComparison.h"
#include "xml/Scanner.h"
#include "xml/XmlDocument.h"
#include "xml/testing/XmlDocumentTestAccess.h"

namespace {

using Access = CXmlDocumentTestAccess;

bool IsNameStart(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || unit == u'_' || unit == u':' ||
         unit >= 0x80;
}

bool IsNameUnit(char16_t unit) {
  return IsNameStart(unit) || (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'.';
}

// Names are written into the text literally, so only a name the markup reads
// back as one name can keep the index and a reparse alike. A plain name is
// not empty, starts with a letter, '_', ':' or a unit from U+0080 up, and goes
// on with those, digits, '-' and '.'.
bool IsPlainName(const std::u16string& name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  for (char16_t unit : name) {
    if (!IsNameUnit(unit)) return false;
  }
  return true;
}

std::u16string PlainName(std::u16string name) {
  for (char16_t& unit : name) {
    if (!IsNameUnit(unit)) unit = u'n';
  }
  if (name.empty() || !IsNameStart(name[0])) name.insert(name.begin(), u'n');
  return name;
}

bool ParsedWithoutMarkupErrors(const CXmlDocument& document) {
  return (Access::Record(document, 0).flags & DOC_MALFORMED) == 0;
}

class CEditSession {
 public:
  explicit CEditSession(const std::u16string& text) {
    m_document.SetText(text.c_str());
    fuzz::CheckDocument(m_document, "after SetText");
    FUZZ_CHECK_EMPTY(DifferenceFromRules(std::u16string_view(text.c_str())),
                     "the accelerated parse gives the result, the index and the report of the rules");
    m_comparable = ParsedWithoutMarkupErrors(m_document);
  }

  void Run(fuzz::CPieceReader& reader) {
    while (!reader.AtEnd()) {
      const std::u16string& command = reader.Next();
      const char16_t unit = command.empty() ? 0 : command[0];
      std::u16string name = command.empty() ? std::u16string() : command.substr(1);
      if ((unit & 4) != 0) name = PlainName(std::move(name));
      switch (unit & 3) {
        case 0: Find(name); break;
        case 1: Add(name); break;
        case 2: Set(static_cast<ElementId>(unit >> 8), name, reader.Next()); break;
        default: SetInt(name, fuzz::IntegerOf(reader.Next())); break;
      }
    }
  }

 private:
  void Find(const std::u16string& path) {
    if (fuzz::CheckedFindElement(m_document, path)) m_atDocumentLevel = false;
    fuzz::CheckDocument(m_document, "after FindElement");
  }

  // AddElement requires the position SetText leaves: document level, nothing
  // current. Each parsed document gets at most one, as the report does it.
  void Add(const std::u16string& name) {
    if (!m_atDocumentLevel) return;
    m_atDocumentLevel = false;
    const std::u16string before(m_document.Text());
    const int32_t records = Access::NextRecord(m_document);
    FUZZ_CHECK(m_document.AddElement(name.c_str()), "AddElement succeeds");
    FUZZ_CHECK(m_document.Text() == before + u"<" + name + u"/>", "AddElement appends <name/> to the text");
    FUZZ_CHECK(Access::NextRecord(m_document) == records + 1, "AddElement takes one new record");
    FUZZ_CHECK(Access::CurrentId(m_document) == records && Access::ParentId(m_document) == 0 &&
                   Access::NodeKind(m_document) == NodeKind::START_TAG,
               "the new element is current, at document level");
    AfterEdit(IsPlainName(name), "after AddElement");
  }

  void Set(ElementId choice, const std::u16string& name, const std::u16string& value) {
    const ElementId element = choice % Access::NextRecord(m_document);
    const bool refused = element == 0 || Access::NodeKind(m_document) != NodeKind::START_TAG;
    const std::u16string before(m_document.Text());
    const bool plain = IsPlainName(name);
    const bool edited = m_document.SetAttribute(element, name.c_str(), value.c_str());
    CheckEditResult(edited, refused, before, plain, "after SetAttribute");
    if (edited && plain && element == Access::CurrentId(m_document) && TagNameReadsAlike(element)) {
      FUZZ_CHECK(m_document.ReadAttribute(name.c_str()) == value, "an attribute reads back the value it was set to");
    }
  }

  void SetInt(const std::u16string& name, int32_t value) {
    const bool refused = Access::CurrentId(m_document) == 0 || Access::NodeKind(m_document) != NodeKind::START_TAG;
    const std::u16string before(m_document.Text());
    const ElementId element = Access::CurrentId(m_document);
    const bool plain = IsPlainName(name);
    const bool edited = m_document.SetIntAttribute(name.c_str(), value);
    CheckEditResult(edited, refused, before, plain, "after SetIntAttribute");
    if (edited && plain && TagNameReadsAlike(element)) {
      const std::string digits = std::to_string(value);
      FUZZ_CHECK(m_document.ReadAttribute(name.c_str()) == std::u16string(digits.begin(), digits.end()),
                 "an integer attribute reads back in decimal");
    }
  }

  // `plain`: the edit wrote a plain name.
  void CheckEditResult(bool edited, bool refused, const std::u16string& before, bool plain, const char* when) {
    FUZZ_CHECK(edited == !refused, "an attribute is refused exactly for element 0 or a current node that is no element");
    if (!edited) {
      FUZZ_CHECK(m_document.Text() == before, "a refused edit changes nothing");
      fuzz::CheckDocument(m_document, when);
      return;
    }
    AfterEdit(plain, when);
  }

  // The markup scan reads the element's start tag as one, and its tag name
  // holds no '=' or '?', which the attribute reader takes for the name's end
  // (in <a?k=1> it never gets past the name, so nothing written after the name
  // can be read back).
  bool TagNameReadsAlike(ElementId element) const {
    ScanCursor cursor;
    cursor.text = m_document.Text().data();
    cursor.pos = Access::Record(m_document, element).start;
    ScanToken token;
    if (ScanNode(cursor, token) != NodeKind::START_TAG) return false;
    const std::u16string_view tagName(cursor.text + cursor.tokenStart,
                                      static_cast<size_t>(cursor.tokenEnd - cursor.tokenStart + 1));
    return tagName.find_first_of(u"=?") == std::u16string_view::npos;
  }

  void AfterEdit(bool plain, const char* when) {
    fuzz::CheckDocument(m_document, when);
    m_comparable = m_comparable && plain;
    if (!m_comparable) return;
    CXmlDocument reparsed(m_document.Text().data());
    FUZZ_CHECK_EMPTY(CompareIndexes(m_document, reparsed), "an edit keeps the index a reparse of the text builds");
  }

  CXmlDocument m_document;
  bool m_atDocumentLevel = true;
  bool m_comparable = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::u16string> pieces = fuzz::PiecesOf(fuzz::UnitsOf(data, size));
  CEditSession session(pieces[0]);
  fuzz::CPieceReader reader(pieces, 1);
  session.Run(reader);
  return 0;
}
