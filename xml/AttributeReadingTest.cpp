/*
 * Drives the three attribute readers of CXmlDocument over short start tags. ReadAttribute is held
 * to written-out values, and the two pair readers are then held to ReadAttribute or to _wtoi of
 * the same text, so all three must agree on one decoding. A document yields values only once
 * FindElement has made an element current, so the tests navigate first, or leave that out on
 * purpose to see empty strings and zeros. Outputs are preset to "old" or -1, which no expectation
 * accepts, to show that the readers write them even when nothing is found.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/WideConvert.h"
#include "xml/PreparedName.h"
#include "xml/XmlDocument.h"

namespace {

// One start tag, the name asked for and the decoded text expected. An empty value stands both for
// an attribute that is absent and for one that is present but empty.
struct ReadCase {
  const char16_t* text; // its first top-level element is made current
  const char16_t* name;
  const char16_t* value;
};

TEST(ReadAttribute, GivesTheDecodedValueOfTheCurrentElementsAttribute) {
  // In the unquoted rows the slash of ChangProject=12/> belongs to the value, giving "12/", and
  // right after '=' even '>' is taken as the value. A name without '=' is its own value, and of
  // two equal names the first one counts.
  const ReadCase cases[] = {
      {u"<Item ChangType=\"3\" ChangProject = '12'>", u"ChangType", u"3"},
      {u"<Item ChangType=\"3\" ChangProject = '12'>", u"ChangProject", u"12"},
      {u"<Item ChangType=3 ChangProject=12/>", u"ChangType", u"3"},
      {u"<Item ChangType=3 ChangProject=12/>", u"ChangProject", u"12/"},
      {u"<Item ChangType>", u"ChangType", u"ChangType"},
      {u"<Item ChangType ChangProject=\"1\">", u"ChangType", u"ChangType"},
      {u"<Item ChangType=>", u"ChangType", u">"},
      {u"<Item ChangTypeX=\"1\">", u"ChangType", u""},
      {u"<Item Chang=\"1\">", u"ChangType", u""},
      {u"<Item Chang=\"1\">", u"chang", u""},
      {u"<ChangType a=\"1\">", u"ChangType", u""},
      {u"<Item a=\"1\" a=\"2\">", u"a", u"1"},
      {u"<Item a=\"x>'y\">", u"a", u"x>'y"},
      {u"<Item a=\"\" b=\"2\">", u"a", u""},
      {u"<Item/>", u"a", u""},
      // Values are decoded; names and the markup around them are not.
      {u"<Item a=\"x&amp;y&#65;&lt;&bogus;\">", u"a", u"x&yA<&bogus;"},
      {u"<Item a=&quot;&#x1F600;>", u"a", u"\"\U0001F600"},
      {u"<Item a='&alpha;&Alpha;'>", u"a", u"\u03B1\u0391"},
      {u"<Item a=\"line\nbreak\ttab\">", u"a", u"line\nbreak\ttab"},
      // Numbers: a reference inside the digits, or after them; units after a
      // value that would read as more of the number.
      {u"<Item a=\" &#51;4\">", u"a", u" 34"},
      {u"<Item a=\"-5&amp;6\">", u"a", u"-5&6"},
      {u"<Item a=\"-&#51;\">", u"a", u"-3"},
      {u"<Item a=\"x&#51;\">", u"a", u"x3"},
      {u"<Item a=\v 5>", u"a", u"\v"},
      {u"<Item a=7 ChangProject='8'9>", u"a", u"7"},
  };
  for (const ReadCase& c : cases) {
    CXmlDocument document(c.text);
    SCOPED_TRACE(::testing::PrintToString(c.text) + " / " + ::testing::PrintToString(c.name));
    ASSERT_TRUE(document.FindElement(nullptr));
    EXPECT_EQ(document.ReadAttribute(c.name), c.value);
    // Read together with another name in one walk, the same.
    std::u16string value = u"old";
    std::u16string other = u"old";
    document.ReadAttributes(c.name, u"ChangProject", value, other);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(other, document.ReadAttribute(u"ChangProject"));
    // As numbers, what _wtoi makes of the same values; a name asked for twice
    // gives its value twice.
    const CPreparedName name(c.name);
    int32_t number = -1;
    int32_t otherNumber = -1;
    // In the row " &#51;4" a reference interrupts the digits, so the number has to come from the
    // decoded " 34" and is 34. In the "\v 5" row the value is the \v alone, so the result is 0 and
    // must not run on to the 5.
    document.ReadIntAttributes(name, CPreparedName(u"ChangProject"), number, otherNumber);
    EXPECT_EQ(number, platform::_wtoi(c.value));
    EXPECT_EQ(otherNumber, platform::_wtoi(other.c_str()));
    document.ReadIntAttributes(name, name, number, otherNumber);
    EXPECT_EQ(number, platform::_wtoi(c.value));
    EXPECT_EQ(otherNumber, number);
  }
}

// Names one unit apart in length and in their last unit, on both sides of the
// four-unit words the prepared comparison takes, each pair read in one walk.
TEST(ReadIntAttributes, PreparedNamesGiveTheNumbersOfTheirTextsValues) {
  // abe, abcdf, abcdefgj and abcdefghk come ahead of the names they nearly equal, so a comparison
  // that ignored the last unit would pick up their numbers, such as -6 instead of 6 for abcde. The
  // second abcd, with 12, must lose to the first, with 5.
  CXmlDocument document(
      u"<Item abe=0 abcdf=-6 abcdefgj=-9 abcdefghk=-10 a='1' ab=2 abc\t=\"3\" abd='4' abcd='5' abcde='6'"
      u" abcdefg='7' abcdefgh='8' abcdefgi='9' abcdefghi='10' abcdefghij='11' abcd='12' a[1]='13' x&amp;='14'"
      u" abcdefghijkl=\"15\">");
  ASSERT_TRUE(document.FindElement(nullptr));
  // b and abcdefghijk are not in the tag, and a null name reads as empty, so these give 0. The 18
  // names make 324 ordered pairs, a name paired with itself included.
  const char16_t* const names[] = {u"a",        u"ab",          u"abc",  u"abd",      u"abcd", u"abcde",
                                   u"abcdefg",  u"abcdefgh",    u"abcdefgi", u"abcdefghi", u"abcdefghij",
                                   u"abcdefghijk", u"abcdefghijkl", u"b", u"a[1]", u"x&amp;", u"", nullptr};
  for (const char16_t* first : names) {
    for (const char16_t* second : names) {
      SCOPED_TRACE(::testing::PrintToString(first) + " / " + ::testing::PrintToString(second));
      int32_t firstNumber = -1;
      int32_t secondNumber = -1;
      document.ReadIntAttributes(CPreparedName(first), CPreparedName(second), firstNumber, secondNumber);
      // The expected number goes through ReadAttribute, which takes the plain text of the name, so
      // the prepared comparison is measured against the unprepared one.
      EXPECT_EQ(firstNumber, platform::_wtoi(document.ReadAttribute(first).c_str()));
      EXPECT_EQ(secondNumber, platform::_wtoi(document.ReadAttribute(second).c_str()));
    }
  }
}

TEST(ReadAttribute, ReadsTheElementThatNavigationMadeCurrent) {
  CXmlDocument document(u"<Item ChangType=\"1\"/><Other ChangType=\"2\"/><Item ChangType=\"3\"/>");
  EXPECT_TRUE(document.FindElement(u"Item"));
  EXPECT_EQ(document.ReadAttribute(u"ChangType"), u"1");
  // The search goes on from the current element: it passes over Other and stops at the third
  // element.
  EXPECT_TRUE(document.FindElement(u"Item"));
  EXPECT_EQ(document.ReadAttribute(u"ChangType"), u"3");
  EXPECT_EQ(document.ReadAttribute(u"ChangType"), u"3") << "reading moves nothing";
}

TEST(ReadAttribute, GivesNothingWithoutACurrentElementOrName) {
  // The constructor takes the text but makes no element current, so even an attribute that is
  // there reads as empty until FindElement succeeds.
  CXmlDocument fresh(u"<Item ChangType=\"3\"/>");
  EXPECT_EQ(fresh.ReadAttribute(u"ChangType"), u"");
  std::u16string type = u"old";
  std::u16string project = u"old";
  fresh.ReadAttributes(u"ChangType", u"ChangProject", type, project);
  // Joined, the two are empty only if both were cleared.
  EXPECT_EQ(type + project, u"");
  int32_t typeNumber = -1;
  int32_t projectNumber = -1;
  fresh.ReadIntAttributes(CPreparedName(u"ChangType"), CPreparedName(u"ChangProject"), typeNumber, projectNumber);
  EXPECT_EQ(typeNumber, 0);
  EXPECT_EQ(projectNumber, 0);
  // A search that fails leaves no element current, yet the next one still finds Item.
  EXPECT_FALSE(fresh.FindElement(u"Other"));
  EXPECT_EQ(fresh.ReadAttribute(u"ChangType"), u"");
  ASSERT_TRUE(fresh.FindElement(u"Item"));
  EXPECT_EQ(fresh.ReadAttribute(nullptr), u"");
  EXPECT_EQ(fresh.ReadAttribute(u""), u"");

  // A new text clears the position.
  fresh.SetText(u"<Item ChangType=\"4\"/>");
  EXPECT_EQ(fresh.ReadAttribute(u"ChangType"), u"");

  CXmlDocument empty;
  EXPECT_EQ(empty.ReadAttribute(u"ChangType"), u"");
}

} // namespace
