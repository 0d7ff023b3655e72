// A document's cursor (parent, current and child elements, and the current
// node) as one comparable value, for tests of the operations that move it.
// Test support only.
#pragma once

#include <cstdint>
#include <ostream>

#include "xml/XmlDocument.h"
#include "xml/testing/XmlDocumentTestAccess.h"

struct CursorPosition {
  ElementId parent, current, child;
  int32_t kind, nodeStart, nodeLength;
  bool operator==(const CursorPosition&) const = default;
};

inline CursorPosition CursorPositionOf(const CXmlDocument& document) {
  using Access = CXmlDocumentTestAccess;
  return {Access::ParentId(document), Access::CurrentId(document), Access::ChildId(document),
          Access::NodeKind(document), Access::NodeStart(document), Access::NodeLength(document)};
}

inline void PrintTo(const CursorPosition& p, std::ostream* os) {
  *os << "{parent " << p.parent << ", current " << p.current << ", child " << p.child << ", kind " << p.kind
      << ", node " << p.nodeStart << "/" << p.nodeLength << "}";
}
