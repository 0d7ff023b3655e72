// Read access to a document's internals for tests and fuzzers: the records,
// the index and the number of records in use. Test support only.
#pragma once

#include "xml/XmlDocument.h"

struct CXmlDocumentTestAccess {
  static const ElementRecord& Record(const CXmlDocument& document, ElementId id) { return document.RecordAt(id); }
  static ElementRecord& Record(CXmlDocument& document, ElementId id) { return document.RecordAt(id); }
  static const ElementIndex& Index(const CXmlDocument& document) { return *document.m_index; }
  static int32_t NextRecord(const CXmlDocument& document) { return document.m_nextRecord; }
  static ElementId ParentId(const CXmlDocument& document) { return document.m_parentId; }
  static ElementId CurrentId(const CXmlDocument& document) { return document.m_currentId; }
  static ElementId ChildId(const CXmlDocument& document) { return document.m_childId; }
  static int32_t NodeKind(const CXmlDocument& document) { return document.m_nodeKind; }
  static int32_t NodeStart(const CXmlDocument& document) { return document.m_nodeStart; }
  static int32_t NodeLength(const CXmlDocument& document) { return document.m_nodeLength; }
  // The document's own copy of the text, which edits grow.
  static const BlockString& OwnText(const CXmlDocument& document) { return document.m_text; }

  // The index operations, for growth tests.
  static void GrowIndex(CXmlDocument& document, int32_t records) { document.GrowIndex(records); }
  static ElementId NewRecord(CXmlDocument& document) { return document.NewRecord(); }
};
