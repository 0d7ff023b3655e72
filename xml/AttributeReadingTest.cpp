#include <gtest/gtest.h>

#include <string>

#include "xml/XmlDocument.h"

namespace {

struct ReadCase {
  const char16_t* text; // its first top-level element is made current
  const char16_t* name;
  const char16_t* value;
};

TEST(ReadAttribute, GivesTheDecodedValueOfTheCurrentElementsAttribute) {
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
  }
}

TEST(ReadAttribute, ReadsTheElementThatNavigationMadeCurrent) {
  CXmlDocument document(u"<Item ChangType=\"1\"/><Other ChangType=\"2\"/><Item ChangType=\"3\"/>");
  EXPECT_TRUE(document.FindElement(u"Item"));
  EXPECT_EQ(document.ReadAttribute(u"ChangType"), u"1");
  EXPECT_TRUE(document.FindElement(u"Item"));
  EXPECT_EQ(document.ReadAttribute(u"ChangType"), u"3");
  EXPECT_EQ(document.ReadAttribute(u"ChangType"), u"3") << "reading moves nothing";
}

TEST(ReadAttribute, GivesNothingWithoutACurrentElementOrName) {
  CXmlDocument fresh(u"<Item ChangType=\"3\"/>");
  EXPECT_EQ(fresh.ReadAttribute(u"ChangType"), u"");
  std::u16string type = u"old";
  std::u16string project = u"old";
  fresh.ReadAttributes(u"ChangType", u"ChangProject", type, project);
  EXPECT_EQ(type + project, u"");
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
