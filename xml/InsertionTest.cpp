#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "xml/AttributeLocator.h"
#include "xml/TextUnescaping.h"
#include "xml/XmlDocument.h"
#include "xml/testing/IndexInvariants.h"
#include "xml/testing/RecordDump.h"
#include "xml/testing/CursorPosition.h"
#include "xml/testing/XmlDocumentTestAccess.h"

namespace {

using Access = CXmlDocumentTestAccess;

std::vector<ElementRecord> Snapshot(const CXmlDocument& document) {
  std::vector<ElementRecord> records;
  for (ElementId id = 0; id < Access::NextRecord(document); ++id) records.push_back(Access::Record(document, id));
  return records;
}

using Position = CursorPosition;

Position PositionOf(const CXmlDocument& document) { return CursorPositionOf(document); }

size_t CommonPrefix(std::u16string_view a, std::u16string_view b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// What an attribute edit of `element` must have done to the index, worked out
// from the text alone: the edit point is where the old and new texts first
// differ, inside the element's start tag; every other element whose '<' lies
// after it moved by the change of length, every element whose markup spans it
// grew, and nothing else changed.
std::vector<std::string> ExpectedAfterAttributeEdit(std::vector<ElementRecord> before, ElementId element,
                                                    std::u16string_view oldText, std::u16string_view newText) {
  const int32_t delta = static_cast<int32_t>(newText.size()) - static_cast<int32_t>(oldText.size());
  const int32_t point = static_cast<int32_t>(CommonPrefix(oldText, newText));
  for (ElementId id = 0; id < static_cast<ElementId>(before.size()); ++id) {
    ElementRecord& r = before[static_cast<size_t>(id)];
    if (id == element) {
      r.startTagLength = static_cast<uint32_t>(static_cast<int32_t>(r.startTagLength) + delta);
      r.length += delta;
    } else if (r.start > point) {
      r.start += delta;
    } else if (r.start + r.length > point) {
      r.length += delta;
    }
  }
  std::vector<std::string> lines;
  for (const ElementRecord& r : before) lines.push_back(RecordLine(r));
  return lines;
}

// The checks every edit must pass: the invariants, and where the text was free
// of markup errors, the very index that a parse of the edited text builds (an
// edit that makes the text malformed shows as record 0's flag).
void ExpectIndexTrueToText(const CXmlDocument& document, bool comparable) {
  EXPECT_EQ(CheckIndexInvariants(document), "") << Narrow(document.Text());
  if (comparable) {
    EXPECT_EQ(Records(document), Records(CXmlDocument(document.Text().data()))) << Narrow(document.Text());
  }
}

// What the attribute `name` of any element reads as, found as ReadAttribute
// finds it for the current one.
std::u16string ValueOf(const CXmlDocument& document, ElementId element, const char16_t* name) {
  ScanCursor cursor;
  cursor.text = document.Text().data();
  cursor.pos = Access::Record(document, element).start + 1;
  cursor.tokenStart = cursor.pos;
  cursor.tokenEnd = cursor.pos - 1;
  if (!LocateAttribute(cursor, name)) return {};
  return DecodeMarkupText(cursor.text + cursor.tokenStart, cursor.tokenEnd - cursor.tokenStart + 1);
}

// The attribute reader takes '=' and '?' for the end of a tag name, the markup
// scan does not: in <a?k=1> no attribute written after the name can be read.
bool TagNameReadsAlike(const CXmlDocument& document, ElementId element) {
  const std::u16string_view text = document.Text();
  for (size_t at = static_cast<size_t>(Access::Record(document, element).start) + 1;; ++at) {
    const char16_t unit = text[at];
    if (unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u'/' || unit == u'>') return true;
    if (unit == u'=' || unit == u'?') return false;
  }
}

bool FreeOfMarkupErrors(const CXmlDocument& document) { return (Access::Record(document, 0).flags & DOC_MALFORMED) == 0; }

TEST(AddElement, AppendsTheLastTopLevelElementAndMakesItCurrent) {
  struct {
    const char16_t* text;
    const char16_t* name;
    std::u16string edited;
    std::vector<std::string> records;
  } const cases[] = {
      {u"", u"x", u"<x/>", {"s0 l4 t0/0 L0 p0 c1 n0 v0", "s0 l4 t4/0 L0 p0 c0 n0 v1 F"}},
      {u"<a/>", u"b", u"<a/><b/>",
       {"s0 l8 t0/0 L0 p0 c1 n0 v0", "s0 l4 t4/0 L0 p0 c0 n2 v2 F", "s4 l4 t4/0 L0 p0 c0 n0 v1"}},
      {u"<a/><b/>", u"c", u"<a/><b/><c/>",
       {"s0 l12 t0/0 L0 p0 c1 n0 v0", "s0 l4 t4/0 L0 p0 c0 n2 v3 F", "s4 l4 t4/0 L0 p0 c0 n3 v1",
        "s8 l4 t4/0 L0 p0 c0 n0 v2"}},
      // Children of earlier elements stay; text and comments stay in front.
      {u"<r><a/></r> t<!--c-->", u"Item", u"<r><a/></r> t<!--c--><Item/>",
       {"s0 l28 t0/0 L0 p0 c1 n0 v0", "s0 l11 t3/4 L0 p0 c2 n3 v3 F", "s3 l4 t4/0 L1 p1 c0 n0 v2 F",
        "s21 l7 t7/0 L0 p0 c0 n0 v1"}},
      {u"hello", u"x", u"hello<x/>", {"s0 l9 t0/0 L0 p0 c1 n0 v0", "s5 l4 t4/0 L0 p0 c0 n0 v1 F"}},
      // A malformed document keeps its flags; the unended element stays a leaf.
      {u"<a><b>", u"c", u"<a><b><c/>",
       {"s0 l10 t0/0 L0 p0 c1 n0 v0 M", "s0 l3 t3/0 L0 p0 c0 n2 v3 F U", "s3 l3 t3/0 L1 p0 c0 n3 v1 U",
        "s6 l4 t4/0 L0 p0 c0 n0 v2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    CXmlDocument document(c.text);
    const bool comparable = FreeOfMarkupErrors(document);
    EXPECT_TRUE(document.AddElement(c.name));
    EXPECT_EQ(Narrow(document.Text()), Narrow(c.edited));
    EXPECT_EQ(Records(document), c.records);
    const ElementId added = Access::NextRecord(document) - 1;
    EXPECT_EQ(PositionOf(document), (Position{0, added, 0, NodeKind::START_TAG, 0, 0}));
    ExpectIndexTrueToText(document, comparable);
  }
}

TEST(AddElement, GrowsAFullIndexByHalf) {
  CXmlDocument document(u"<a/><a/><a/><a/><a/><a/><a/>"); // 7 elements fill 8 records
  ASSERT_EQ(Access::Index(document).capacity, 8);
  EXPECT_TRUE(document.AddElement(u"b"));
  EXPECT_EQ(Access::Index(document).capacity, 12);
  EXPECT_EQ(Access::Record(document, 8).start, 28);
  EXPECT_EQ(Access::Record(document, 7).nextId, 8);
  EXPECT_EQ(Access::Record(document, 1).prevId, 8);
  ExpectIndexTrueToText(document, false);
}

struct EditCase {
  const char16_t* text;
  ElementId element;
  const char16_t* name;
  const char16_t* value;
  const char16_t* edited;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << Narrow(c.text) << " element " << c.element; }

class SetAttributeCases : public testing::TestWithParam<EditCase> {};

// Each edit is checked three ways: the text, the index against the effect
// worked out from the text, and the invariants with a reparse.
TEST_P(SetAttributeCases, EditsTheStartTagAndMovesWhatFollows) {
  const EditCase& c = GetParam();
  CXmlDocument document(c.text);
  const bool comparable = FreeOfMarkupErrors(document);
  ASSERT_TRUE(document.FindElement(nullptr)); // the current node is an element
  const Position position = PositionOf(document);
  const std::vector<ElementRecord> before = Snapshot(document);
  const std::u16string oldText(document.Text());

  EXPECT_TRUE(document.SetAttribute(c.element, c.name, c.value));
  EXPECT_EQ(Narrow(document.Text()), Narrow(c.edited));
  EXPECT_EQ(Records(document), ExpectedAfterAttributeEdit(before, c.element, oldText, document.Text()));
  EXPECT_EQ(PositionOf(document), position) << "attribute edits keep the position";
  if (TagNameReadsAlike(document, c.element)) {
    EXPECT_EQ(Narrow(ValueOf(document, c.element, c.name)), Narrow(c.value));
    if (c.element == position.current) {
      EXPECT_EQ(Narrow(document.ReadAttribute(c.name)), Narrow(c.value));
    }
  }
  ExpectIndexTrueToText(document, comparable);
}

INSTANTIATE_TEST_SUITE_P(
    NewAttributes, SetAttributeCases,
    testing::Values(
        EditCase{u"<x/>", 1, u"k", u"v", u"<x k=\"v\"/>"},
        EditCase{u"<x a=\"1\" />", 1, u"k", u"v", u"<x a=\"1\" k=\"v\" />"},
        EditCase{u"<x a=1>t</x>", 1, u"k", u"v", u"<x a=1 k=\"v\">t</x>"},
        EditCase{u"<?xml version='1.0'?><x ?>", 1, u"k", u"v", u"<?xml version='1.0'?><x k=\"v\" ?>"},
        // The value is escaped; the name is written as it is given.
        EditCase{u"<x/>", 1, u"k", u"a<b&\"c'", u"<x k=\"a&lt;b&amp;&quot;c&apos;\"/>"},
        EditCase{u"<x/>", 1, u"a:b", u"", u"<x a:b=\"\"/>"},
        // Neither a longer name nor the tag name is the attribute.
        EditCase{u"<k kk=\"1\"/>", 1, u"k", u"v", u"<k kk=\"1\" k=\"v\"/>"},
        // Later elements move, enclosing ones grow: siblings, descendants and
        // the later siblings of every ancestor.
        EditCase{u"<r><a/><b/></r>", 2, u"k", u"v", u"<r><a k=\"v\"/><b/></r>"},
        EditCase{u"<r><x><a/><c><d/></c></x><y/></r><z/>", 3, u"k", u"v",
                 u"<r><x><a k=\"v\"/><c><d/></c></x><y/></r><z/>"},
        EditCase{u"<r><x><a/><c><d/></c></x><y/></r><z/>", 2, u"k", u"v",
                 u"<r><x k=\"v\"><a/><c><d/></c></x><y/></r><z/>"},
        EditCase{u"<r><x><a/><c><d/></c></x><y/></r><z/>", 5, u"k", u"v",
                 u"<r><x><a/><c><d k=\"v\"/></c></x><y/></r><z/>"},
        EditCase{u"<r><x><a/><c><d/></c></x><y/></r><z/>", 1, u"k", u"v",
                 u"<r k=\"v\"><x><a/><c><d/></c></x><y/></r><z/>"},
        // In a recovered index the content of an unended element follows it.
        EditCase{u"<r><a><b/><c/></r>", 2, u"k", u"v", u"<r><a k=\"v\"><b/><c/></r>"},
        EditCase{u"<r><a><b/><c/></r>", 3, u"k", u"v", u"<r><a><b k=\"v\"/><c/></r>"}));

INSTANTIATE_TEST_SUITE_P(
    Replacements, SetAttributeCases,
    testing::Values(
        EditCase{u"<x k=\"old\"/>", 1, u"k", u"new", u"<x k=\"new\"/>"}, // delta 0
        EditCase{u"<r><x k='a' j=\"2\"/><y/></r>", 2, u"k", u"long value", u"<r><x k=\"long value\" j=\"2\"/><y/></r>"},
        EditCase{u"<r><x k=\"abcdef\"/><y/></r>", 2, u"k", u"", u"<r><x k=\"\"/><y/></r>"},
        EditCase{u"<r><x k = abc></x><y/></r>", 2, u"k", u"v", u"<r><x k = \"v\"></x><y/></r>"},
        EditCase{u"<x k=\"1\" k=\"2\"/>", 1, u"k", u"v", u"<x k=\"v\" k=\"2\"/>"}, // the first one
        EditCase{u"<x k=\"&amp;\"/>", 1, u"k", u"&", u"<x k=\"&amp;\"/>"},
        // An attribute without a value gets one.
        EditCase{u"<x k/>", 1, u"k", u"v", u"<x k=\"v\"/>"},
        EditCase{u"<r><x k b=\"1\"></x><y/></r>", 2, u"k", u"v", u"<r><x k=\"v\" b=\"1\"></x><y/></r>"},
        EditCase{u"<x k \"1\"/>", 1, u"k", u"v", u"<x k=\"v\" \"1\"/>"}));

// Where the attribute reader and the markup scan may read a start tag apart,
// the edit at the reader's place stays where the scan still reads the tag as
// before; otherwise the attribute goes in after the tag name, where the reader
// finds it first.
INSTANTIATE_TEST_SUITE_P(
    ReadApart, SetAttributeCases,
    testing::Values(
        EditCase{u"<a \"q\" k=\"1\"></a>", 1, u"k", u"v", u"<a \"q\" k=\"v\"></a>"},
        EditCase{u"<a k=x/>", 1, u"n", u"v", u"<a k=x/ n=\"v\">"},
        // A stray quote that the reader runs past the '>'.
        EditCase{u"<a \"x>y\" k=\"1\"/>", 1, u"k", u"v", u"<a k=\"v\" \"x>y\" k=\"1\"/>"},
        EditCase{u"<a \"x/>y\" z/>", 1, u"k", u"v", u"<a k=\"v\" \"x/>y\" z/>"},
        // ... before an unquoted value ending in '/', which is no empty-element mark.
        EditCase{u"<a \"q k=y/></a>", 1, u"n", u"v", u"<a n=\"v\" \"q k=y/></a>"},
        EditCase{u"<a \"q k=/></a>", 1, u"n", u"v", u"<a n=\"v\" \"q k=/></a>"},
        EditCase{u"<a 'q k=y/></a>", 1, u"k", u"v", u"<a k=\"v\" 'q k=y/></a>"},
        // A stray quote holding '="', which the scan reads as a quoted value.
        EditCase{u"<r><a 'k=\"x' j>y\"></a><z/></r>", 2, u"j", u"v", u"<r><a j=\"v\" 'k=\"x' j>y\"></a><z/></r>"},
        // A '/' after "= ": the reader's value, the scan's empty-element mark.
        EditCase{u"<r><a k= /><z/></r>", 2, u"n", u"v", u"<r><a n=\"v\" k= /><z/></r>"},
        EditCase{u"<r><a k= /><z/></r>", 2, u"k", u"v", u"<r><a k=\"v\" k= /><z/></r>"},
        EditCase{u"<r><a = k=\"1\"/><z/></r>", 2, u"k", u"v", u"<r><a k=\"v\" = k=\"1\"/><z/></r>"},
        // '?' and '=' end the tag name for the reader only.
        EditCase{u"<r><a?k=1></a?k=1><z/></r>", 2, u"n", u"v", u"<r><a?k=1 n=\"v\"></a?k=1><z/></r>"},
        EditCase{u"<r><a?k=1></a?k=1><z/></r>", 2, u"k", u"v", u"<r><a?k=1 k=\"v\"></a?k=1><z/></r>"},
        EditCase{u"<a=k/>", 1, u"n", u"v", u"<a=k n=\"v\"/>"},
        // The value the reader gives is the tag's '>': the new value goes in front.
        EditCase{u"<a k=></a>", 1, u"k", u"v", u"<a k=\"v\"></a>"},
        EditCase{u"<r><Item k= ><z/></Item></r>", 2, u"k", u"v", u"<r><Item k= \"v\"><z/></Item></r>"}));

TEST(SetAttribute, ReadsBackWhatItWrote) {
  CXmlDocument document(u"<Item a=\"1\" ChangType=x />");
  ASSERT_TRUE(document.FindElement(u"Item"));
  const char16_t* values[] = {u"3", u"", u"a<b&\"c'>", u"\u00e9\t\n&amp;", u"x y z"};
  for (const char16_t* value : values) {
    EXPECT_TRUE(document.SetAttribute(1, u"ChangType", value));
    EXPECT_EQ(document.ReadAttribute(u"ChangType"), value);
    EXPECT_TRUE(document.SetAttribute(1, u"New", value));
    EXPECT_EQ(document.ReadAttribute(u"New"), value);
    EXPECT_EQ(document.ReadAttribute(u"a"), u"1");
    ExpectIndexTrueToText(document, true);
  }
}

TEST(SetIntAttribute, WritesTheCurrentElementsValueInDecimal) {
  struct {
    int32_t value;
    const char16_t* written;
  } const cases[] = {{0, u"0"}, {-5, u"-5"}, {42, u"42"}, {INT32_MAX, u"2147483647"}, {INT32_MIN, u"-2147483648"}};
  for (const auto& c : cases) {
    CXmlDocument document(u"<a/><b/>");
    ASSERT_TRUE(document.FindElement(u"b"));
    EXPECT_TRUE(document.SetIntAttribute(u"offset", c.value));
    EXPECT_EQ(document.Text(), std::u16string(u"<a/><b offset=\"") + c.written + u"\"/>");
    EXPECT_EQ(document.ReadAttribute(u"offset"), c.written);
    ExpectIndexTrueToText(document, true);
  }
}

TEST(SetAttribute, RefusesWithoutACurrentElementAndChangesNothing) {
  struct {
    const char16_t* text;
    const char16_t* path; // found first when not null
    ElementId element;
    bool intAttribute;
  } const cases[] = {
      {u"<a/>", nullptr, 1, false},     // right after SetText the current node is none
      {u"<a/>", nullptr, 0, true},      // no current element
      {u"<a/>", u"a", 0, false},        // element 0
      {u"<a/>", u"missing", 1, false},  // a failed search leaves the position clear
      {u"<a/><b/>", u"b", 3, false},    // no such record
      {u"<a/><b/>", u"b", -1, false},
      {u"", u"a", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text) + " element " + std::to_string(c.element));
    CXmlDocument document(c.text);
    if (c.path != nullptr) document.FindElement(c.path);
    const std::vector<std::string> records = Records(document);
    const Position position = PositionOf(document);
    const bool edited = c.intAttribute ? document.SetIntAttribute(u"k", 1) : document.SetAttribute(c.element, u"k", u"v");
    EXPECT_FALSE(edited);
    EXPECT_EQ(document.Text(), std::u16string(c.text));
    EXPECT_EQ(Records(document), records);
    EXPECT_EQ(PositionOf(document), position);
  }
}

TEST(SetAttribute, EditsAfterAddElementActOnTheNewElement) {
  CXmlDocument document(u"<a/>");
  EXPECT_FALSE(document.SetAttribute(1, u"k", u"v"));
  EXPECT_TRUE(document.AddElement(u"b"));
  EXPECT_TRUE(document.SetAttribute(2, u"k", u"v"));
  EXPECT_EQ(document.Text(), u"<a/><b k=\"v\"/>");
  EXPECT_EQ(Records(document), (std::vector<std::string>{"s0 l14 t0/0 L0 p0 c1 n0 v0", "s0 l4 t4/0 L0 p0 c0 n2 v2 F",
                                                         "s4 l10 t10/0 L0 p0 c0 n0 v1"}));
  EXPECT_TRUE(document.SetIntAttribute(u"offset", -5));
  EXPECT_TRUE(document.SetAttribute(1, u"j", u"1")); // another element than the current one
  EXPECT_EQ(document.Text(), u"<a j=\"1\"/><b k=\"v\" offset=\"-5\"/>");
  ExpectIndexTrueToText(document, true);
}

TEST(SetAttribute, RaisesTheCapacityWithRoomForMoreEdits) {
  CXmlDocument document(u"<a/>");
  ASSERT_TRUE(document.FindElement(u"a"));
  ASSERT_TRUE(document.SetAttribute(1, u"k", u"v"));
  const size_t length = document.Text().size();
  EXPECT_GE(Access::OwnText(document).capacity(), length + length / 2 + 128);

  // Edits that fit keep the buffer.
  const char16_t* buffer = document.Text().data();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(document.SetIntAttribute(u"k", i * 1000));
  EXPECT_EQ(document.Text().data(), buffer);
  EXPECT_TRUE(document.AddElement(u"b"));
  EXPECT_EQ(document.Text().data(), buffer);
}

// The walk follows links, not the call stack: a deep document is edited at
// both ends of its nesting.
TEST(SetAttribute, WalksDeepNestingWithoutRecursion) {
  constexpr int DEPTH = 200000;
  std::u16string text;
  for (int i = 0; i < DEPTH; ++i) text += u"<a>";
  for (int i = 0; i < DEPTH; ++i) text += u"</a>";
  CXmlDocument document(text.c_str());
  ASSERT_TRUE(document.FindElement(u"a"));
  for (ElementId element : {1, DEPTH}) {
    const std::vector<ElementRecord> before = Snapshot(document);
    const std::u16string oldText(document.Text());
    ASSERT_TRUE(document.SetAttribute(element, u"k", u"v"));
    EXPECT_EQ(Records(document), ExpectedAfterAttributeEdit(before, element, oldText, document.Text()));
  }
  EXPECT_EQ(CheckIndexInvariants(document), "");
}

// Random documents, well formed or not, with random edits: every edit keeps the
// index as the text says it must be, and where the tag name reads alike, the
// attribute reads back as written. The attribute lists mix the shapes the two
// readers of a start tag disagree on: stray quotes, which the attribute reader
// takes for values and the markup scan for plain units, unquoted values that
// end in '/' or are missing, and tag names holding '=' or '?'.
TEST(Insertion, RandomEditsKeepTheIndexTrueToTheText) {
  std::mt19937 random(4126);
  auto pick = [&](std::initializer_list<const char16_t*> options) {
    return std::u16string(options.begin()[random() % options.size()]);
  };
  auto attributes = [&] {
    return pick({u"", u" k=\"1\"", u" k", u" j='x>y' k=2", u" kk=1", u" \"q\"", u" \"q", u" 'q", u" k=y/", u" k=/",
                 u" k= /", u" k=", u" j=", u" 'k=\"x' j", u" \"j='x\" k"});
  };
  for (int round = 0; round < 3000; ++round) {
    std::u16string text;
    std::vector<std::u16string> open;
    const int pieces = static_cast<int>(random() % 12);
    for (int i = 0; i < pieces; ++i) {
      const std::u16string name = pick({u"a", u"b", u"k", u"a?k=1", u"a=k"});
      const std::u16string list = attributes() + attributes();
      switch (random() % 6) {
        case 0: text += u"<" + name + list + u"/>"; break;
        case 1: text += u"<" + name + list + u">"; open.push_back(name); break;
        case 2:
          if (!open.empty()) {
            text += u"</" + open.back() + u">";
            open.pop_back();
          }
          break;
        case 3: text += pick({u"t", u" ", u"<!--c-->", u"<?p?>", u"<![CDATA[<x>]]>", u"y\"", u"'"}); break;
        case 4: text += pick({u"</z>", u"<1>", u"<!x>", u"<a \"x>"}); break;
        default: break;
      }
    }
    if (random() % 2 == 0) {
      while (!open.empty()) {
        text += u"</" + open.back() + u">";
        open.pop_back();
      }
    }
    SCOPED_TRACE(Narrow(text));
    CXmlDocument document(text.c_str());
    const bool comparable = FreeOfMarkupErrors(document);
    if (random() % 2 == 0) {
      ASSERT_TRUE(document.AddElement(pick({u"x", u"k"}).c_str()));
      ExpectIndexTrueToText(document, comparable);
    } else if (!document.FindElement(nullptr)) {
      continue;
    }
    for (int edit = 0; edit < 4; ++edit) {
      const ElementId element = 1 + static_cast<ElementId>(random() % static_cast<uint32_t>(Access::NextRecord(document) - 1));
      const std::vector<ElementRecord> before = Snapshot(document);
      const std::u16string oldText(document.Text());
      const std::u16string name = pick({u"k", u"j", u"n"});
      const std::u16string value = pick({u"", u"v", u"a&b", u"longer value"});
      SCOPED_TRACE("element " + std::to_string(element) + " " + Narrow(name) + "=" + Narrow(value));
      ASSERT_TRUE(document.SetAttribute(element, name.c_str(), value.c_str()));
      EXPECT_EQ(Records(document), ExpectedAfterAttributeEdit(before, element, oldText, document.Text()));
      ExpectIndexTrueToText(document, comparable);
      if (TagNameReadsAlike(document, element)) {
        EXPECT_EQ(Narrow(ValueOf(document, element, name.c_str())), Narrow(value)) << Narrow(document.Text());
      }
    }
  }
}

} // namespace
