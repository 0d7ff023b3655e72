#include "platform/Utf.h"

#include <gtest/gtest.h>

namespace {

// Units that end an ASCII run, each with its UTF-8 bytes.
const struct {
  std::u16string units;
  std::string bytes;
} kSpecials[] = {
    {u"\u00E9", "\xC3\xA9"},
    {u"\u4E2D", "\xE4\xB8\xAD"},
    {u"\U0001F600", "\xF0\x9F\x98\x80"},
    {std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},
    {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
    {u"\u007F", "\x7F"},
    {u"\u0080", "\xC2\x80"},
};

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

// Long ASCII runs are copied in blocks: a wide unit, a pair or a lone
// surrogate at every offset of a block, and one straddling two blocks, must
// come out as in a short text, and what `out` held before must stay.
TEST(Utf, AppendUtf8KeepsEveryUnitAroundAsciiBlocks) {
  const std::u16string ascii16 = u"The quick brown fox jumps over the lazy dog";
  const std::string ascii8 = "The quick brown fox jumps over the lazy dog";
  for (const auto& special : kSpecials) {
    for (size_t at = 0; at <= 20; ++at) {
      const std::u16string text = ascii16.substr(0, at) + special.units + ascii16.substr(at) + special.units;
      const std::string expected = "head:" + ascii8.substr(0, at) + special.bytes + ascii8.substr(at) + special.bytes;
      std::string out = "head:";
      platform::AppendUtf8(out, text);
      EXPECT_EQ(out, expected) << "offset " << at << ", special " << special.bytes.size() << " bytes";
    }
  }
  std::u16string wide(40, u'\u4E2D');
  std::string wideBytes;
  for (size_t i = 0; i < wide.size(); ++i) wideBytes += "\xE4\xB8\xAD";
  EXPECT_EQ(platform::Utf16ToUtf8(wide + ascii16), wideBytes + ascii8);
}

// EncodeUtf8 writes into a caller's buffer of MaxUtf8Length bytes: at every
// length (short texts take other blocks than long ones) and with a wide unit
// at every position, it gives the bytes the text's own characters give and
// touches nothing past that bound.
TEST(Utf, EncodeUtf8StaysWithinItsBound) {
  const std::u16string ascii16 = u"0123456789abcdefghijklmnopqrstuvwxyzABCDEF";
  const std::string ascii8 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEF";
  constexpr char kGuard = '#';
  const auto check = [&](const std::u16string& text, const std::string& expected) {
    const size_t bound = platform::MaxUtf8Length(text.size());
    std::string buffer(bound + 16, kGuard);
    const size_t written = platform::EncodeUtf8(text, buffer.data());
    EXPECT_EQ(buffer.substr(0, written), expected) << text.size() << " units";
    EXPECT_EQ(buffer.find_first_not_of(kGuard, bound), std::string::npos) << text.size() << " units";
    EXPECT_EQ(platform::Utf16ToUtf8(text), expected);
  };
  for (size_t length = 0; length <= ascii16.size(); ++length) {
    check(ascii16.substr(0, length), ascii8.substr(0, length));
  }
  for (const auto& special : kSpecials) {
    for (size_t length = 0; length <= ascii16.size(); ++length) {
      for (size_t at = 0; at <= length; ++at) {
        const std::u16string text = ascii16.substr(0, at) + special.units + ascii16.substr(at, length - at);
        const std::string expected = ascii8.substr(0, at) + special.bytes + ascii8.substr(at, length - at);
        check(text, expected);
      }
    }
  }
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
