#include "xml/Scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/UnitSearch.h"

namespace {

// A copy of `text` stored as the scanner requires of the document's text.
std::u16string Scannable(const std::u16string& text) {
  std::u16string stored;
  stored.reserve(text.size() + UNIT_SEARCH_SLACK);
  stored.assign(text);
  return stored;
}

// One scanned node as the tests compare it.
struct Node {
  int32_t kind;
  // Counted from the start of the text, not from where the call began.
  int32_t start;
  int32_t length;
  bool empty = false;             // TOKEN_EMPTY_ELEMENT
  // A row that leaves this out asserts that the call appended nothing.
  std::u16string diagnostics = {}; // what this call appended
  bool operator==(const Node&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Node's namespace.
// Diagnostics are narrowed unit by unit, which is readable only for ASCII.
void PrintTo(const Node& node, std::ostream* out) {
  *out << "{kind " << node.kind << ", " << node.start << ", " << node.length << (node.empty ? ", empty" : "")
       << ", \"" << std::string(node.diagnostics.begin(), node.diagnostics.end()) << "\"}";
}

// Scans the whole text as the parse does, with one token for every call.
std::vector<Node> ScanAll(const std::u16string& original) {
  const std::u16string text = Scannable(original);
  ScanCursor cursor;
  cursor.text = text.c_str();
  ScanToken token;
  std::vector<Node> nodes;
  for (;;) {
    // Diagnostics pile up in the reused token, so the size before the call marks where this node's
    // part begins.
    const size_t before = token.diagnostics.size();
    const int32_t kind = ScanNode(cursor, token);
    if (kind == SCAN_END) break;
    EXPECT_EQ(token.kind, kind);
    // The next call starts at cursor.pos, so this also shows that nodes follow each other without
    // gap or overlap.
    EXPECT_EQ(cursor.pos, token.start + token.length) << "the cursor moves to the node's end";
    EXPECT_GT(token.length, 0) << "every node consumes at least one unit";
    nodes.push_back({kind, token.start, token.length, (token.tokenFlags & TOKEN_EMPTY_ELEMENT) != 0,
                     token.diagnostics.substr(before)});
    // With at least one unit per node, n units give at most n nodes. The expectations above do not
    // stop the loop, so this guard ends it if the cursor stands still.
    if (nodes.size() > text.size()) {
      ADD_FAILURE() << "scanning does not end";
      break;
    }
  }
  return nodes;
}

// The name range the cursor holds after the first node of `text`.
std::u16string FirstNodeName(const std::u16string& original) {
  const std::u16string text = Scannable(original);
  ScanCursor cursor;
  cursor.text = text.c_str();
  ScanToken token;
  // The returned kind is ignored, because only the name range left in the cursor matters here.
  ScanNode(cursor, token);
  return TokenText(cursor);
}

// The whole list is compared, so the order and number of nodes count as well as their contents.
struct ScanCase {
  std::u16string text;
  std::vector<Node> nodes;
};

// The text names the case; gtest would otherwise print the object's bytes.
void PrintTo(const ScanCase& c, std::ostream* out) { *out << testing::PrintToString(c.text); }

class ScannerCases : public testing::TestWithParam<ScanCase> {};

TEST_P(ScannerCases, CutsTheTextIntoNodes) {
  EXPECT_EQ(ScanAll(GetParam().text), GetParam().nodes);
}

constexpr int32_t M = SCAN_MALFORMED;

INSTANTIATE_TEST_SUITE_P(
    Tags, ScannerCases,
    testing::Values(
        ScanCase{u"<Item ChangType=\"2\" ChangProject=\"5\"/>", {{NodeKind::START_TAG, 0, 38, true}}},
        ScanCase{u"<a href=x/>", {{NodeKind::START_TAG, 0, 11, false}}},
        ScanCase{u"<a b=c />", {{NodeKind::START_TAG, 0, 9, true}}},
        ScanCase{u"<a/>", {{NodeKind::START_TAG, 0, 4, true}}},
        ScanCase{u"<a =/>", {{NodeKind::START_TAG, 0, 6, false}}},
        ScanCase{u"<a=/>", {{NodeKind::START_TAG, 0, 5, true}}},
        ScanCase{u"<a b=\"x\"/>", {{NodeKind::START_TAG, 0, 10, true}}},
        ScanCase{u"<a b='/'>", {{NodeKind::START_TAG, 0, 9, false}}},
        ScanCase{u"<a/ >", {{NodeKind::START_TAG, 0, 5, false}}},
        ScanCase{u"<a b='>'>", {{NodeKind::START_TAG, 0, 9}}},
        ScanCase{u"<a b=\"x\"<c>", {{NodeKind::START_TAG, 0, 11}}},
        ScanCase{u"<a<b>", {{NodeKind::START_TAG, 0, 5}}},
        ScanCase{u"</>", {{NodeKind::END_TAG, 0, 3}}},
        ScanCase{u"</a <b>x", {{NodeKind::END_TAG, 0, 7}, {NodeKind::TEXT, 7, 1}}},
        ScanCase{u"  \n<a/>", {{NodeKind::WHITESPACE, 0, 3}, {NodeKind::START_TAG, 3, 4, true}}}));

INSTANTIATE_TEST_SUITE_P(
    OtherNodes, ScannerCases,
    testing::Values(
        ScanCase{u"<!-- a > b -->", {{NodeKind::COMMENT, 0, 14}}},
        ScanCase{u"<!-->", {{NodeKind::COMMENT, 0, 5}}},
        ScanCase{u"<?xml version=\"1.0\"?>", {{NodeKind::PROCESSING_INSTRUCTION, 0, 21}}},
        ScanCase{u"<?>x?>", {{NodeKind::PROCESSING_INSTRUCTION, 0, 6}}},
        ScanCase{u"x<?>", {{NodeKind::TEXT, 0, 1}, {NodeKind::PROCESSING_INSTRUCTION, 1, 3}}},
        ScanCase{u"<![CDATA[a]]b]]>", {{NodeKind::CDATA_SECTION, 0, 16}}},
        ScanCase{u"<!DOCTYPE r [ <!ENTITY e \"a>b\"> ]>", {{NodeKind::DOCUMENT_TYPE, 0, 34}}},
        ScanCase{u"<!Dx>", {{NodeKind::DOCUMENT_TYPE, 0, 5}}},
        ScanCase{u"<!DOCTYPE r [<!-- > -->]>", {{NodeKind::DOCUMENT_TYPE, 0, 25}}},
        ScanCase{u"a>b<c>", {{NodeKind::TEXT, 0, 2}, {NodeKind::TEXT, 2, 1}, {NodeKind::START_TAG, 3, 3}}},
        // A run of white space that meets another unit becomes text; the unit
        // that changed it is not its end.
        ScanCase{u"  >a>", {{NodeKind::TEXT, 0, 5}}},
        ScanCase{u" x", {{NodeKind::TEXT, 0, 2}}}));

INSTANTIATE_TEST_SUITE_P(
    Malformed, ScannerCases,
    testing::Values(
        ScanCase{u"< a>", {{M, 0, 4, false, u"<first_tag_syntax offset=\"0\"/>"}}},
        ScanCase{u"<<a>", {{M, 0, 4, false, u"<first_tag_syntax offset=\"0\"/>"}}},
        ScanCase{u"<@/>", {{M, 0, 4, false, u"<first_tag_syntax offset=\"0\"/>"}}},
        ScanCase{u"<!x>", {{M, 0, 4, false, u"<exclamation_tag_syntax offset=\"0\"/>"}}},
        ScanCase{u"<!-x>", {{M, 0, 5, false, u"<comment_tag_syntax offset=\"0\"/>"}}},
        ScanCase{u"<![x>", {{M, 0, 5, false, u"<cdata_section_syntax offset=\"0\"/>"}}},
        ScanCase{u"<1 x=\"<\">",
                 {{M, 0, 6, false, u"<first_tag_syntax offset=\"0\"/>"},
                  {M, 6, 3, false, u"<first_tag_syntax offset=\"6\"/>"}}},
        ScanCase{u"x< a/>", {{NodeKind::TEXT, 0, 1}, {M, 1, 5, false, u"<first_tag_syntax offset=\"1\"/>"}}},
        // Inside a document type body the offset is just after the last '>'
        // outside quotes, or the declaration's '<' before the first one.
        ScanCase{u"<!DOCTYPE r [<!X>]>", {{NodeKind::DOCUMENT_TYPE, 0, 19, false, u"<doctype_tag_syntax offset=\"0\"/>"}}},
        ScanCase{u"<!DOCTYPE r [<!ENTITY a \"x>y\"> <!1>]>",
                 {{NodeKind::DOCUMENT_TYPE, 0, 37, false, u"<doctype_tag_syntax offset=\"30\"/>"}}},
        // Skipped markup ends before the next '<', even inside a body.
        ScanCase{u"<!DOCTYPE r [<!1 <a>]>",
                 {{M, 0, 17, false, u"<doctype_tag_syntax offset=\"0\"/>"}, {NodeKind::START_TAG, 17, 3}, {NodeKind::TEXT, 20, 2}}}));

INSTANTIATE_TEST_SUITE_P(
    Unterminated, ScannerCases,
    testing::Values(
        ScanCase{u"", {}},
        ScanCase{u"<a", {{M, 0, 2, false, u"<unterminated_tag_syntax type=\"start_tag\" offset=\"0\"/>"}}},
        ScanCase{u"<a b='x", {{M, 0, 7, false, u"<unterminated_tag_syntax type=\"start_tag\" offset=\"0\"/>"}}},
        ScanCase{u"</a", {{M, 0, 3, false, u"<unterminated_tag_syntax type=\"end_tag\" offset=\"0\"/>"}}},
        ScanCase{u"<![CDATA[x", {{M, 0, 10, false, u"<unterminated_tag_syntax type=\"cdata_section\" offset=\"0\"/>"}}},
        ScanCase{u"<?x", {{M, 0, 3, false, u"<unterminated_tag_syntax type=\"processing_instruction\" offset=\"0\"/>"}}},
        ScanCase{u"<!-- x", {{M, 0, 6, false, u"<unterminated_tag_syntax type=\"comment\" offset=\"0\"/>"}}},
        ScanCase{u"<!DOCTYPE", {{M, 0, 9, false, u"<unterminated_tag_syntax type=\"document_type\" offset=\"0\"/>"}}},
        ScanCase{u"<!DOCTYPE r [<a",
                 {{M, 0, 15, false, u"<unterminated_tag_syntax type=\"document_type\" offset=\"0\"/>"}}},
        ScanCase{u"<", {{M, 0, 1, false, u"<unterminated_tag_syntax type=\"tag\" offset=\"0\"/>"}}},
        ScanCase{u"<!-", {{M, 0, 3, false, u"<unterminated_tag_syntax type=\"tag\" offset=\"0\"/>"}}},
        ScanCase{u"<![", {{M, 0, 3, false, u"<unterminated_tag_syntax type=\"tag\" offset=\"0\"/>"}}},
        ScanCase{u"< x",
                 {{M, 0, 3, false,
                   u"<first_tag_syntax offset=\"0\"/><unterminated_tag_syntax type=\"tag\" offset=\"0\"/>"}}},
        ScanCase{u"a>b<c",
                 {{NodeKind::TEXT, 0, 2},
                  {NodeKind::TEXT, 2, 1},
                  {M, 3, 2, false, u"<unterminated_tag_syntax type=\"start_tag\" offset=\"3\"/>"}}}));

// The scanner's name runs to white space, '/' or '>', so '=', '<' and '?' stay in it: "<a=/>"
// gives "a=" and "<?xml?>" gives "xml?".
TEST(Scanner, ReportsTheNameRange) {
  struct {
    std::u16string text;
    std::u16string name;
  } const cases[] = {
      {u"<Item ChangType=\"2\"/>", u"Item"}, {u"<a=/>", u"a="},   {u"<a<b>", u"a<b"},
      {u"</a >", u"a"},                       {u"</>", u""},       {u"<?xml version=\"1.0\"?>", u"xml"},
      {u"<?xml?>", u"xml?"},                  {u"<ns:x\ty>", u"ns:x"},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstNodeName(c.text), c.name) << std::string(c.text.begin(), c.text.end());

  // The name of <Item ...> lies at 1..4; an empty end-tag name ends one before it starts.
  ScanCursor cursor;
  ScanToken token;
  const std::u16string item = Scannable(u"<Item ChangType=\"2\" ChangProject=\"5\"/>");
  cursor.text = item.c_str();
  ScanNode(cursor, token);
  // Both ends are inclusive, so the length is 4 - 1 + 1 = 4.
  EXPECT_EQ(cursor.tokenStart, 1);
  EXPECT_EQ(cursor.tokenEnd, 4);
  EXPECT_EQ(ScanNode(cursor, token), SCAN_END);
  // At the end of the text the reused token is cleared, not left with the previous node's values.
  EXPECT_EQ(token.kind, 0);
  EXPECT_EQ(token.length, 0);

  const std::u16string empty = Scannable(u"</>");
  // A fresh cursor is needed, since the old position lies past the end of this shorter text.
  cursor = ScanCursor{};
  cursor.text = empty.c_str();
  ScanNode(cursor, token);
  EXPECT_EQ(cursor.tokenEnd, cursor.tokenStart - 1);
}

// A skipped tag is '<' and one unit that cannot begin a name, followed by a '>' that is taken too
// or by a '<' that is left. In "<=><1<<" this takes units 0 to 2, then 3 to 4, and stops at 5
// because nothing follows the last pair. A result equal to `from` means nothing was skipped.
TEST(Scanner, SkipsRunsOfShortBadTags) {
  struct {
    std::u16string text;
    int32_t from;
    int32_t end;
  } const cases[] = {
      {u"<<<<a>", 0, 2},  {u"< < <><x", 0, 6}, {u"< >< q>", 0, 3}, {u"<<</a>", 0, 2}, {u"<=><1<<", 0, 5},
      {u"<<", 0, 0},      {u"<<<", 0, 2},     {u"< ", 0, 0},      {u"<a>", 0, 0},    {u"<!x>", 0, 0},
      {u"<?x?>", 0, 0},   {u"<_<", 0, 0},     {u"x<<", 0, 0},     {u"x<<<<", 1, 3},  {u"", 0, 0},
  };
  for (const auto& c : cases) {
    const std::u16string text = Scannable(c.text);
    EXPECT_EQ(SkipShortBadTags(text.c_str(), c.from), c.end) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(Scanner, StartsAtTheCursorAndLeavesDiagnosticsToTheCaller) {
  const std::u16string text = Scannable(u"<a><!x><b/>");
  ScanCursor cursor;
  cursor.text = text.c_str();
  cursor.pos = 3;
  ScanToken token;
  token.diagnostics = u"<earlier/>";
  EXPECT_EQ(ScanNode(cursor, token), SCAN_MALFORMED);
  EXPECT_EQ(token.diagnostics, u"<earlier/><exclamation_tag_syntax offset=\"3\"/>");
  EXPECT_EQ(ScanNode(cursor, token), NodeKind::START_TAG);
  EXPECT_EQ(token.start, 7);
  EXPECT_EQ(token.tokenFlags, TOKEN_EMPTY_ELEMENT);
  EXPECT_EQ(token.diagnostics, u"<earlier/><exclamation_tag_syntax offset=\"3\"/>");
}

TEST(Scanner, UnitsAboveAsciiStartNames) {
  EXPECT_EQ(ScanAll(u"<\u00e9t\u00e9/>"), (std::vector<Node>{{NodeKind::START_TAG, 0, 6, true}}));
  EXPECT_EQ(ScanAll(u"<\U0001F600/>"), (std::vector<Node>{{NodeKind::START_TAG, 0, 5, true}}));
  EXPECT_EQ(ScanAll(u"<{x}>"), (std::vector<Node>{{NodeKind::START_TAG, 0, 5}}));
  EXPECT_EQ(ScanAll(u"<`x>"), (std::vector<Node>{{M, 0, 4, false, u"<first_tag_syntax offset=\"0\"/>"}}));
}

// Leading white space is skipped. A delimiter such as '=' or a backslash is a token by itself when
// it comes first, and otherwise ends the token before it.
TEST(TokenReader, ReadsTokensAndDelimiters) {
  struct {
    std::u16string text;
    bool read;
    std::u16string token;
  } const cases[] = {
      {u"  Item ChangType", true, u"Item"}, {u"=x", true, u"="},      {u" \t\r\n", false, u""},
      {u"", false, u""},                    {u"a/b", true, u"a"},     {u"\\x", true, u"\\"},
      {u"ab;c", true, u"ab"},               {u"\u00e9x y", true, u"\u00e9x"},
  };
  for (const auto& c : cases) {
    ScanCursor cursor;
    cursor.text = c.text.c_str();
    EXPECT_EQ(ReadToken(cursor), c.read) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(TokenText(cursor), c.token) << std::string(c.text.begin(), c.text.end());
  }

  ScanCursor cursor;
  const std::u16string text = u"  Item ChangType";
  cursor.text = text.c_str();
  ASSERT_TRUE(ReadToken(cursor));
  EXPECT_EQ(cursor.tokenStart, 2);
  EXPECT_EQ(cursor.tokenEnd, 5);
  // The position is one past the inclusive end, on the space that the next call skips.
  EXPECT_EQ(cursor.pos, 6);
  ASSERT_TRUE(ReadToken(cursor));
  EXPECT_EQ(TokenText(cursor), u"ChangType");
  EXPECT_FALSE(ReadToken(cursor));
  // A failed read leaves an empty range instead of the previous token.
  EXPECT_EQ(cursor.tokenEnd, cursor.tokenStart - 1);
}

TEST(TokenReader, MatchesNamesExactly) {
  const std::u16string text = u"Item";
  ScanCursor cursor;
  cursor.text = text.c_str();
  ASSERT_TRUE(ReadToken(cursor));
  // The name to match ends at '/', '[', '=', a space or ']', so what follows one of these is
  // ignored.
  for (const char16_t* name : {u"Item", u"Item/Sub", u"Item[1]", u"Item=x", u"Item ", u"Item]"})
    EXPECT_TRUE(TokenMatches(cursor, name)) << std::string(name, name + std::char_traits<char16_t>::length(name));
  // A tab or ':' does not end the name, and case counts.
  for (const char16_t* name : {u"Items", u"Ite", u"item", u"ITEM", u"Item\t", u"Item:x", u""})
    EXPECT_FALSE(TokenMatches(cursor, name)) << std::string(name, name + std::char_traits<char16_t>::length(name));
}

// The result is the second unit minus the first at the first difference, the opposite sign to
// strcmp: 'd' - 'c' is 1. Units beyond the given count are not looked at.
TEST(TokenReader, ComparesUnitsAsUnsigned) {
  EXPECT_EQ(CompareNames(u"abc", u"abc", 3), 0);
  EXPECT_EQ(CompareNames(u"abc", u"abd", 2), 0);
  EXPECT_EQ(CompareNames(u"abc", u"abd", 3), 1);
  EXPECT_EQ(CompareNames(u"b", u"a", 1), -1);
  // As signed 16-bit values these units would give -1 - 1 = -2.
  EXPECT_EQ(CompareNames(u"\u0001", u"\uffff", 1), 0xFFFE);
  EXPECT_EQ(CompareNames(u"x", u"y", 0), 0);
}

} // namespace
