// CIndexBuilder: the parse. It rebuilds a document's element index from the
// document's text in one pass of the markup scanner, with the fixed recovery
// from malformed markup, and writes the document's parse report. The
// document's one friend that writes its index.
//
// The parse has two layers. The rules (xml/rules/) take one node at a time
// as the scanner's rules and the parse's steps state them, and are the
// reference. The accelerated parse (Parser.cpp) gives the same index, report
// and result on every text, and is what a document runs, except in a build
// with QUARVELIN_XML_RULES_ONLY (QV_XML_RULES_ONLY), which runs the rules
// alone. The unit tests and the parse fuzzer compare the two.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xml/XmlDocument.h"

class CNameStack;
struct PendingRecords;

// Which layer builds an index.
enum class ParseLayer { Accelerated, Rules };

#if defined(QV_XML_RULES_ONLY)
inline constexpr ParseLayer DOCUMENT_PARSE_LAYER = ParseLayer::Rules;
#else
inline constexpr ParseLayer DOCUMENT_PARSE_LAYER = ParseLayer::Accelerated;
#endif

class CIndexBuilder {
 public:
  explicit CIndexBuilder(CXmlDocument& document) : m_document(document) {}

  // Rebuilds the index from the document's text and adds the report's
  // entries to its report (emptied by the caller); returns whether the
  // document is well formed. The position is clear afterwards.
  bool Build(ParseLayer layer);

  // SetText(text) with the index built by `layer`, for the comparisons of the
  // two layers. REQUIRES: `text` holds no NUL.
  static bool SetText(CXmlDocument& document, std::u16string_view text, ParseLayer layer);

  // The document's text, index and report as a parse writes them.
  std::u16string_view Text() const { return m_document.m_textView; }
  ElementRecord& Record(ElementId id) { return m_document.RecordAt(id); }
  // A record for the next start tag (CXmlDocument::NewRecord).
  ElementId NewRecord() { return m_document.NewRecord(); }
  BlockString& Report() { return m_document.m_report; }

 private:
  // The state and the steps of one accelerated parse (Parser.cpp).
  struct AcceleratedParse;
  // The accelerated loop over the text's nodes; returns the first element
  // created, 0 when none.
  ElementId ParseAccelerated();
  // Closes the elements of name-stack entries above `entry` implicitly, in one
  // pass: each moved child is linked once into its final place, and a pending
  // record is written once, in its final form, and so is the holder's when it
  // is pending: the caller then takes entries `entry` and above out of
  // `pending`.
  void CloseImplicitly(CNameStack& names, PendingRecords pending, int32_t entry, int32_t closingOffset,
                       std::u16string& nameBuffer);
  // No DOC_MALFORMED, record 0 has a first child, and that child has no sibling.
  bool IsWellFormed() const;

  CXmlDocument& m_document;
};
