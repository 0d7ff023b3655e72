#include "xml/TextUnescaping.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "xml/TextEscaping.h"

namespace {

struct DecodeCase {
  const char16_t* text;
  std::u16string expected;
};

void ExpectDecodes(const DecodeCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(DecodeMarkupText(cases[i].text), cases[i].expected) << "case " << i << ": " << ::testing::PrintToString(cases[i].text);
  }
}

TEST(DecodeMarkupText, ReplacesPredefinedAndNamedReferences) {
  const DecodeCase cases[] = {
      {u"", u""},
      {u"plain text", u"plain text"},
      {u"a&amp;b", u"a&b"},
      {u"&AMP;&Amp;", u"&&"},
      {u"&lt;&gt;&quot;&apos;", u"<>\"'"},
      {u"&amp;lt;", u"&lt;"},                 // decoded once, never again
      {u"&&amp;", u"&&"},
      {u"&thetasym;", u"\u03D1"},             // the longest names have 8 units
      {u"&permil;&diams;", u"\u2030\u2666"},
      {u"&nbsp;&copy;&euro;", u"\u00A0\u00A9\u20AC"},
      {u"&sup2;&frac34;", u"\u00B2\u00BE"},   // digits in names
  };
  ExpectDecodes(cases, std::size(cases));
}

TEST(DecodeMarkupText, CasePairsFollowTheSpellingOfTheReference) {
  const DecodeCase cases[] = {
      {u"&alpha;", u"\u03B1"}, {u"&Alpha;", u"\u0391"}, {u"&ALPHA;", u"\u0391"}, {u"&aLPHA;", u"\u0391"},
      {u"&darr;", u"\u2193"},  {u"&dArr;", u"\u21D3"},  {u"&DARR;", u"\u21D3"},
      {u"&eth;", u"\u00F0"},   {u"&ETH;", u"\u00D0"},   {u"&Eth;", u"\u00D0"},
      {u"&thorn;", u"\u00FE"}, {u"&THORN;", u"\u00DE"},
      {u"&aelig;", u"\u00E6"}, {u"&AElig;", u"\u00C6"},
      {u"&prime;", u"\u2032"}, {u"&Prime;", u"\u2033"},
      {u"&scaron;", u"\u0161"}, {u"&Scaron;", u"\u0160"},
      {u"&omicron;", u"\u03BF"}, {u"&Omicron;", u"\u039F"},
      {u"&Lt;", u"<"},                        // no case pair: any spelling gives the one entry
  };
  ExpectDecodes(cases, std::size(cases));
}

TEST(DecodeMarkupText, NumericReferencesFollowTheConversionRules) {
  const DecodeCase cases[] = {
      {u"&#65;&#x41;&#X41;", u"AAA"},
      {u"&#65abc;", u"A"},                    // the rest of the body is ignored
      {u"&#x0x41;", u"A"},                    // base 16 takes a 0x prefix
      {u"&# 65;&#+65;", u"AA"},               // leading white space and sign
      {u"&#00000065;", u"A"},                 // a body of 9 units is read
      {u"&#9;&#1;", u"\t\u0001"},             // control characters are written as they are
      {u"&#xD800;", std::u16string(1, u'\xD800')}, // so is a lone surrogate
      {u"&#xFFFF;", u"\uFFFF"},
      {u"&#128512;&#x1F600;", u"\U0001F600\U0001F600"},
      {u"&#x10000;", u"\U00010000"},
      {u"&#x10FFFF;", u"\U0010FFFF"},
      {u"&#x110000;", u"\U00010000"},         // above U+10FFFF the value wraps onto 20 bits
      {u"&#-1;", u"\xDBBF\xDFFF"},            // negative values count as unsigned 32 bits
      {u"&#x7FFFFFF;", u"\xDBBF\xDFFF"},     // the largest body of 9 units
  };
  ExpectDecodes(cases, std::size(cases));
}

TEST(DecodeMarkupText, CopiesAmpersandsThatBeginNoReference) {
  const char16_t* const unchanged[] = {
      u"&#0;", u"&#;", u"&#x;", u"&#zz;", u"&#-0;", u"&#x0;",
      u"&bogus;", u"&;", u"&", u"x&", u"&amp", u"&amp &lt",
      u"&#000000065;",                        // a body of 10 units is too long
      u"&abcdefghij;",
      u"&thetasymx;",                         // 9 units, but no such name
      u"&\u00E9;", u"&am\u00E9p;", u"&#6\u0665;", // a unit at or above U+0080 before the ';'
      u"& amp;",
  };
  for (const char16_t* text : unchanged) {
    EXPECT_EQ(DecodeMarkupText(text), std::u16string(text)) << ::testing::PrintToString(text);
  }
  // After a refused '&' the units that follow are read on their own.
  EXPECT_EQ(DecodeMarkupText(u"&\u00E9&amp;"), u"&\u00E9&");
  EXPECT_EQ(DecodeMarkupText(u"&abcdefghi&lt;"), u"&abcdefghi<");
}

TEST(DecodeMarkupText, ReadsOnlyTheGivenLengthAndStopsAtNul) {
  EXPECT_EQ(DecodeMarkupText(u"&amp;x", 4), u"&amp");      // the text ends before the ';'
  EXPECT_EQ(DecodeMarkupText(u"&amp;x", 5), u"&");
  EXPECT_EQ(DecodeMarkupText(u"&lt;&gt;", 0), u"");
  const char16_t withNul[] = {u'a', u'&', u'l', u't', 0, u';', u'b'};
  EXPECT_EQ(DecodeMarkupText(withNul, 7), u"a&lt");
  EXPECT_EQ(DecodeMarkupText(nullptr), u"");
  EXPECT_EQ(DecodeMarkupText(nullptr, 3), u"");
}

// Texts rich in what the two directions treat specially: the reserved
// characters, reference-like fragments, control characters and surrogates,
// lone or paired. Never a NUL, which would end the text.
std::u16string GenerateText(std::mt19937& random) {
  static const char16_t* const fragments[] = {u"amp;", u"#65;", u"#x41;", u"lt;", u"alpha;", u"Alpha;",
                                               u"#x1F600;", u"#0;", u"&", u";", u"&#", u"thetasym;"};
  std::uniform_int_distribution<int> length(0, 48);
  std::uniform_int_distribution<int> kind(0, 9);
  std::u16string text;
  for (int n = length(random); n > 0; --n) {
    switch (kind(random)) {
      case 0: case 1: case 2: text.push_back(u"\"&'<>;#x"[random() % 8]); break;
      case 3: case 4: text.push_back(static_cast<char16_t>(0x20 + random() % 0x5F)); break;
      case 5: text.push_back(static_cast<char16_t>(1 + random() % 0x20)); break; // 0x01-0x20
      case 6: text.push_back(static_cast<char16_t>(0xD800 + random() % 0x800)); break;
      case 7: text.append(u"\U0001F600"); break;
      case 8: text.push_back(static_cast<char16_t>(0x80 + random() % (0xD800 - 0x80))); break;
      default: text.append(fragments[random() % std::size(fragments)]); break;
    }
  }
  return text;
}

TEST(DecodeMarkupText, UndoesEncodeMarkupText) {
  std::mt19937 random(4126);
  for (int i = 0; i < 20000; ++i) {
    const std::u16string text = GenerateText(random);
    const std::u16string encoded = EncodeMarkupText(text.c_str());
    ASSERT_EQ(DecodeMarkupText(encoded.c_str()), text) << "text " << i << ", encoded " << ::testing::PrintToString(encoded);
    ASSERT_EQ(DecodeMarkupText(encoded.data(), static_cast<int32_t>(encoded.size())), text) << "text " << i;
  }
}

} // namespace
