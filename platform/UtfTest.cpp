#include "platform/Utf.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf, Utf16ToUtf8ConvertsAndReplacesLoneSurrogates) {
  EXPECT_EQ(platform::Utf16ToUtf8(u"abc"), "abc");
  EXPECT_EQ(platform::Utf16ToUtf8(u"\u00E9\u4E2D"), "\xC3\xA9\xE4\xB8\xAD");
  EXPECT_EQ(platform::Utf16ToUtf8(u"\U0001F600\U00020BB7"), "\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7");
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0xD83D, 0};
  EXPECT_EQ(platform::Utf16ToUtf8(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
  const char16_t reversed[] = {0xDE00, 0xD83D, 0};
  EXPECT_EQ(platform::Utf16ToUtf8(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(platform::Utf16ToUtf8(std::u16string_view(u"a\0b", 3)), std::string("a\0b", 3));
}

TEST(Utf, Utf8ToUtf16RoundTripsAndReplacesIllFormedInput) {
  const std::u16string text = u"x\u00E9\u4E2D\U0001F600";
  EXPECT_EQ(platform::Utf8ToUtf16(platform::Utf16ToUtf8(text)), text);
  const struct {
    std::string input;
    std::u16string expected;
  } cases[] = {
      {"\xC0\xAF", u"\uFFFD\uFFFD"},         // overlong
      {"\xED\xA0\x80", u"\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},        // above U+10FFFF
      {"\xE4\xB8", u"\uFFFD"},                // truncated
      {"\x80z", u"\uFFFDz"},                  // stray continuation
      {"\xE4\xB8z", u"\uFFFDz"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::Utf8ToUtf16(c.input), c.expected);
}

} // namespace
