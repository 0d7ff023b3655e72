/*
 * Checks that EncodeMarkupText replaces the reserved characters, copies other units unchanged, and
 * handles a null, cut-off or long text.
 */
#include "xml/TextEscaping.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextEscaping, ReplacesTheFiveReservedCharacters) {
  struct {
    std::u16string text;
    std::u16string escaped;
  } const cases[] = {
      {u"", u""},
      {u"a<b&\"c'", u"a&lt;b&amp;&quot;c&apos;"},
      {u"x>y", u"x&gt;y"},
      {u"&amp;", u"&amp;amp;"},
      {u"&#65;", u"&amp;#65;"},
      {u"<<>>", u"&lt;&lt;&gt;&gt;"},
      // Everything else is copied as it is, lone surrogates and controls included.
      {u"\t\n\u00e9\u0001\U0001F600", u"\t\n\u00e9\u0001\U0001F600"},
      {std::u16string(1, char16_t(0xD800)) + u"'", std::u16string(1, char16_t(0xD800)) + u"&apos;"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeMarkupText(c.text.c_str()), c.escaped);
}

TEST(TextEscaping, StopsAtTheFirstNul) {
  // The '<' behind the inner NUL must not show up in the result.
  const char16_t text[] = {u'a', u'&', 0, u'<', 0};
  EXPECT_EQ(EncodeMarkupText(text), u"a&amp;");
  EXPECT_EQ(EncodeMarkupText(nullptr), u"");
}

TEST(TextEscaping, ALongTextNeedingManyReferencesIsWhole) {
  // The function reserves 5000 + 500 + 7 = 5507 units, but the result needs 25000, so the string
  // must grow while it is being filled.
  const std::u16string text(5000, u'&');
  std::u16string expected;
  for (int i = 0; i < 5000; ++i) expected += u"&amp;";
  EXPECT_EQ(EncodeMarkupText(text.c_str()), expected);
}

} // namespace
