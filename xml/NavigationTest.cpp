#include <gtest/gtest.h>

#include "xml/PreparedName.h"
#include "xml/XmlDocument.h"
#include "xml/testing/CursorPosition.h"
#include "xml/testing/XmlDocumentTestAccess.h"

namespace {

using Access = CXmlDocumentTestAccess;

using Position = CursorPosition;

Position PositionOf(const CXmlDocument& document) { return CursorPositionOf(document); }

// The position of a document in which no search has succeeded yet.
const Position CLEAR{0, 0, 0, 0, 0, 0};

Position CurrentElement(ElementId element) { return {0, element, 0, NodeKind::START_TAG, 0, 0}; }

struct PathCase {
  const char16_t* path;
  bool found;
};

// The whole path must be well formed, yet only its first step is compared: "Item/Sub" succeeds
// although the document has no Sub, while "Item[" fails although Item is there.
TEST(FindElement, SearchesByTheFirstStepOfAWellFormedRelativePath) {
  const PathCase cases[] = {
      {u"Item", true}, {u"Item/Sub", true}, {u"Item[1]", true}, {u"Item[0]", true}, {u"Item[]", true},
      {u"Item[@a]", true}, {u"Item[@a=b]", true}, {u"Item[@a='x]y']", true}, {u"Item/@ChangType", true},
      {u"Item//Sub", true},
      // Rooted and // paths are well formed but never find anything.
      {u"/Item", false}, {u"//Item", false}, {u"/Item/Sub", false},
      // Malformed paths.
      {u"/", false}, {u"//", false}, {u"Item/", false}, {u"Item[", false}, {u"Item[1a]", false},
      {u"Item[a=b]", false}, {u"Item[@a='x", false}, {u"Item x", false}, {u"Item=x", false},
      {u"//Item/Sub", false}, {u"Item/@a/b", false}, {u" Item", false},
      // The name compares exactly over the whole token.
      {u"item", false}, {u"Ite", false}, {u"Items", false}, {u"ITEM", false},
  };
  for (const PathCase& c : cases) {
    // Each case needs a fresh document: after a hit the next search would start behind the only
    // Item and find nothing.
    CXmlDocument document(u"<Item ChangType=\"2\"/>");
    SCOPED_TRACE(::testing::PrintToString(c.path));
    EXPECT_EQ(document.FindElement(c.path), c.found);
    EXPECT_EQ(PositionOf(document), c.found ? CurrentElement(1) : CLEAR);
    CXmlDocument prepared(u"<Item ChangType=\"2\"/>");
    EXPECT_EQ(prepared.FindElement(CPreparedName(c.path)), c.found) << "prepared";
    // Comparing with the text search checks the position after a miss as well as after a hit.
    EXPECT_EQ(PositionOf(prepared), PositionOf(document)) << "prepared";
  }
}

TEST(FindElement, RepeatedCallsStepThroughSameNamedSiblings) {
  // Once Item is current, the search starts at its next sibling. There is none, so the second call
  // fails.
  CXmlDocument single(u"<Item ChangType=\"2\" ChangProject=\"7\"/>");
  EXPECT_TRUE(single.FindElement(u"Item"));
  EXPECT_EQ(PositionOf(single), CurrentElement(1));
  EXPECT_FALSE(single.FindElement(u"Item"));
  EXPECT_EQ(PositionOf(single), CurrentElement(1)) << "a failed search keeps the match";

  // Several top-level elements: the document is not well formed, but its index is usable.
  CXmlDocument siblings(u"<a/><b/><a x='1'/><c><a/></c><a/>");
  // The ids are a 1, b 2, a 3, c 4, the a inside c 5 and the last a 6. The searches therefore stop
  // at 1, 3 and 6.
  EXPECT_TRUE(siblings.FindElement(u"a"));
  EXPECT_EQ(Access::CurrentId(siblings), 1);
  EXPECT_TRUE(siblings.FindElement(u"a[2]")); // predicates do not narrow
  EXPECT_EQ(Access::CurrentId(siblings), 3);
  EXPECT_TRUE(siblings.FindElement(u"a"));    // the a inside c is not searched
  EXPECT_EQ(Access::CurrentId(siblings), 6);
  EXPECT_FALSE(siblings.FindElement(u"a"));
  EXPECT_EQ(PositionOf(siblings), CurrentElement(6));
  // The search follows next siblings from element 6 and does not wrap round to b, which is element
  // 2.
  EXPECT_FALSE(siblings.FindElement(u"b"));   // b lies behind the current element
  EXPECT_EQ(PositionOf(siblings), CurrentElement(6));
}

// Names one unit apart in length and in their last unit, on both sides of the
// four-unit words the prepared comparison takes.
TEST(FindElement, APreparedNameStepsThroughTheElementsItsTextFinds) {
  // The names end in different ways, by '/', a tab, a space or '>', since the prepared comparison
  // must also check the unit after the name. The abc inside abd lies a level down and must be
  // passed over.
  const char16_t* const text =
      u"<a/><ab/><abc\t/><abd><abc/></abd><abcd x='1'/><abcde>t</abcde><abcdefg/><abcdefgh/>"
      u"<abcdefgi/><abcdefghi/><abcdefghij/><abcd/><abcdefghi>";
  // The last entries include names that match nothing and paths that are more than a single plain
  // step, where the prepared name must still behave as its text does.
  const char16_t* const names[] = {u"a",        u"ab",        u"abc",         u"abd",  u"abcd", u"abcde",
                                   u"abcdefg",  u"abcdefgh",  u"abcdefgi",    u"abcdefghi", u"abcdefghij",
                                   u"abcdefghijk", u"b",      u"abcd[2]",     u"abcd/x", u"", u" a"};
  for (const char16_t* name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    CXmlDocument byText(text);
    CXmlDocument byName(text);
    const CPreparedName prepared(name);
    // The empty name stops at each of the 13 top-level elements and then misses, 14 calls in all,
    // so 16 steps reach the miss for every name.
    for (int step = 0; step < 16; ++step) {
      const bool found = byText.FindElement(name);
      ASSERT_EQ(byName.FindElement(prepared), found) << "step " << step;
      ASSERT_EQ(PositionOf(byName), PositionOf(byText)) << "step " << step;
      // A miss leaves the position unchanged, so further calls would only repeat it.
      if (!found) break;
    }
  }
}

// Item is a child of Root, so it is out of reach both before Root is current and after, when the
// search looks at Root's siblings.
TEST(FindElement, NeverDescendsOrClimbs) {
  CXmlDocument document(u"<Root><Item/></Root>");
  EXPECT_FALSE(document.FindElement(u"Item"));
  EXPECT_EQ(PositionOf(document), CLEAR);
  EXPECT_TRUE(document.FindElement(u"Root"));
  EXPECT_FALSE(document.FindElement(u"Item"));
  EXPECT_EQ(PositionOf(document), CurrentElement(1));
}

TEST(FindElement, NullOrEmptyPathTakesTheNextElementWhateverItsName) {
  // The cast gives both list elements the same type; a bare nullptr would keep the list's type
  // from being deduced.
  for (const char16_t* path : {static_cast<const char16_t*>(nullptr), u""}) {
    SCOPED_TRACE(path == nullptr ? "null" : "empty");
    CXmlDocument document(u"<a><x/></a><b/>");
    EXPECT_TRUE(document.FindElement(path));
    EXPECT_EQ(PositionOf(document), CurrentElement(1));
    EXPECT_TRUE(document.FindElement(path));
    // The nested x takes id 2, so b is element 3.
    EXPECT_EQ(PositionOf(document), CurrentElement(3));
    EXPECT_FALSE(document.FindElement(path));
    EXPECT_EQ(PositionOf(document), CurrentElement(3));

    CXmlDocument empty;
    EXPECT_FALSE(empty.FindElement(path));
    EXPECT_EQ(PositionOf(empty), CLEAR);
  }
}

// A colon does not end a token, so "ns" fails where its NUL meets the ':', and "Item" fails at the
// first unit.
TEST(FindElement, ComparesTheWholeQualifiedName) {
  CXmlDocument document(u"<ns:Item a=\"1\"/>");
  EXPECT_FALSE(document.FindElement(u"Item"));
  EXPECT_FALSE(document.FindElement(u"ns"));
  EXPECT_TRUE(document.FindElement(u"ns:Item"));
}

TEST(FindElement, FindsNothingInAnIndexThatWasNeverBuilt) {
  CXmlDocument document(u"<Item/>");
  ElementIndex& index = const_cast<ElementIndex&>(Access::Index(document));
  const int32_t capacity = index.capacity;
  // A capacity of 0 marks an index that was not built. FindElement must return before it reads a
  // record, although Item's record is there and would match.
  index.capacity = 0;
  EXPECT_FALSE(document.FindElement(u"Item"));
  EXPECT_FALSE(document.FindElement(nullptr));
  EXPECT_EQ(PositionOf(document), CLEAR);
  // Puts the real capacity back so that the index is whole again before the document is destroyed.
  index.capacity = capacity;
}

} // namespace
