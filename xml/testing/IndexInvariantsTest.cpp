/*
 * Tests the index checker by damaging a sound index in one way per case and looking for the
 * expected record number in the description. Each case parses its own document, so damage never
 * carries over to the next.
 */
#include "xml/testing/IndexInvariants.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "xml/testing/XmlDocumentTestAccess.h"

namespace {

// Returns a reference into the document's own index, so a case's assignment damages that index
// directly.
ElementRecord& R(CXmlDocument& document, ElementId id) { return CXmlDocumentTestAccess::Record(document, id); }

// Each case breaks one thing in a sound index and names the record that the
// description must mention.
TEST(IndexInvariants, NamesTheFirstBrokenRecord) {
  struct {
    const char* broken;
    ElementId record;
    std::function<void(CXmlDocument&)> corrupt;
  } const cases[] = {
      {"start not at '<'", 2, [](CXmlDocument& d) { R(d, 2).start = 4; }},
      {"start before the previous record's", 3, [](CXmlDocument& d) { R(d, 3).start = 3; }},
      {"markup past the text", 2, [](CXmlDocument& d) { R(d, 2).length = 100; }},
      {"start tag longer than the markup", 2, [](CXmlDocument& d) { R(d, 2).length = 3; }},
      {"stray flag bit", 2, [](CXmlDocument& d) { R(d, 2).flags |= DOC_MALFORMED; }},
      {"parentId of a chain member", 3, [](CXmlDocument& d) { R(d, 3).parentId = 0; }},
      {"first child without its flag", 2, [](CXmlDocument& d) { R(d, 2).flags &= ~ELEM_FIRST_CHILD; }},
      {"later child with the first-child flag", 3, [](CXmlDocument& d) { R(d, 3).flags |= ELEM_FIRST_CHILD; }},
      {"prevId of a first child", 2, [](CXmlDocument& d) { R(d, 2).prevId = 2; }},
      {"prevId of a later child", 3, [](CXmlDocument& d) { R(d, 3).prevId = 3; }},
      {"a cycle", 2, [](CXmlDocument& d) { R(d, 3).nextId = 2; }},
      {"nextId out of range", 2, [](CXmlDocument& d) { R(d, 2).nextId = 9; }},
      {"an element in no chain", 3,
       [](CXmlDocument& d) {
         // Makes record 2 a consistent only child, so that just record 3 is wrong. With prevId
         // still 3, the checker would name record 2 first.
         R(d, 2).nextId = 0;
         R(d, 2).prevId = 2;
       }},
      {"record 0 length", 0, [](CXmlDocument& d) { R(d, 0).length = 5; }},
      {"record 0 flag", 0, [](CXmlDocument& d) { R(d, 0).flags |= ELEM_FIRST_CHILD; }},
      {"record 0 nextId", 0, [](CXmlDocument& d) { R(d, 0).nextId = 1; }},
  };
  for (const auto& c : cases) {
    CXmlDocument document(u"<r><a/><b/></r>"); // r is record 1, a 2 (at 3), b 3 (at 7)
    // Shows the index is sound before the damage, so what is reported afterwards comes from
    // `corrupt`.
    ASSERT_EQ(CheckIndexInvariants(document), "");
    c.corrupt(document);
    // Only the number is compared, not the rule's wording; with records 0 to 3, no number is the
    // beginning of another.
    EXPECT_THAT(CheckIndexInvariants(document), testing::HasSubstr("record " + std::to_string(c.record)))
        << c.broken;
  }
}

} // namespace
