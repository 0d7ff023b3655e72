#include "platform/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

// Units that end an ASCII run, each with its UTF-8 bytes.
const struct {
  std::u16string units;
  std::string bytes;
} SPECIALS[] = {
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
  for (const auto& special : SPECIALS) {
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
  constexpr char GUARD = '#';
  const auto check = [&](const std::u16string& text, const std::string& expected) {
    const size_t bound = platform::MaxUtf8Length(text.size());
    std::string buffer(bound + 16, GUARD);
    const size_t written = platform::EncodeUtf8(text, buffer.data());
    EXPECT_EQ(buffer.substr(0, written), expected) << text.size() << " units";
    EXPECT_EQ(buffer.find_first_not_of(GUARD, bound), std::string::npos) << text.size() << " units";
    EXPECT_EQ(platform::Utf16ToUtf8(text), expected);
  };
  for (size_t length = 0; length <= ascii16.size(); ++length) {
    check(ascii16.substr(0, length), ascii8.substr(0, length));
  }
  for (const auto& special : SPECIALS) {
    for (size_t length = 0; length <= ascii16.size(); ++length) {
      for (size_t at = 0; at <= length; ++at) {
        const std::u16string text = ascii16.substr(0, at) + special.units + ascii16.substr(at, length - at);
        const std::string expected = ascii8.substr(0, at) + special.bytes + ascii8.substr(at, length - at);
        check(text, expected);
      }
    }
  }
}

// The conversion unit by unit, as plainly as it can be written, against which
// the block copies are checked.
std::string ReferenceUtf8(std::u16string_view text) {
  std::string out;
  const auto put = [&](unsigned byte) { out.push_back(static_cast<char>(byte)); };
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    const bool high = cp >= 0xD800 && cp <= 0xDBFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      put(cp);
    } else if (cp < 0x800) {
      put(0xC0 | (cp >> 6)), put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      put(0xE0 | (cp >> 12)), put(0x80 | ((cp >> 6) & 0x3F)), put(0x80 | (cp & 0x3F));
    } else {
      put(0xF0 | (cp >> 18)), put(0x80 | ((cp >> 12) & 0x3F)), put(0x80 | ((cp >> 6) & 0x3F)), put(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Converts `text` read from `shift` units into a buffer and written from
// `shift` bytes into another (so every alignment of both is met), with guards
// before the output and past MaxUtf8Length, and compares with the reference;
// AppendUtf8 after a head must give the same bytes.
void ExpectAsReference(std::u16string_view text, size_t shift) {
  constexpr char GUARD = '#';
  const std::string expected = ReferenceUtf8(text);
  // Exactly as long as it must be, so that a sanitizer sees any read past the end.
  const auto input = std::make_unique<char16_t[]>(shift + text.size());
  std::copy(text.begin(), text.end(), input.get() + shift);
  const std::u16string_view source(input.get() + shift, text.size());
  const size_t bound = platform::MaxUtf8Length(text.size());
  std::string buffer(shift + bound + 32, GUARD);
  const size_t written = platform::EncodeUtf8(source, buffer.data() + shift);
  ASSERT_EQ(buffer.substr(shift, written), expected) << text.size() << " units, shift " << shift;
  ASSERT_EQ(buffer.substr(0, shift), std::string(shift, GUARD)) << text.size() << " units";
  ASSERT_EQ(buffer.find_first_not_of(GUARD, shift + bound), std::string::npos) << text.size() << " units";
  std::string appended = "head";
  platform::AppendUtf8(appended, source);
  ASSERT_EQ(appended, "head" + expected);
}

// Units at the edges of each byte length and of the saturating packs that
// the block copies test with, and the surrogates' own edges.
constexpr char16_t EDGE_UNITS[] = {0x80,   0xFF,   0x100,  0x7FF,  0x800,  0x4E2D, 0x7FFF, 0x8000,
                                   0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};

// Every length to 80 (past two 32-unit blocks), a wide or surrogate unit, a
// pair and a reversed pair at every position, hence across every block
// boundary, at shifts that take every alignment in turn.
TEST(Utf, EncodeUtf8MatchesTheReferenceAtEveryPosition) {
  std::u16string ascii;
  for (size_t i = 0; i < 80; ++i) ascii.push_back(static_cast<char16_t>(u' ' + i % 95));
  for (size_t length = 0; length <= ascii.size(); ++length) {
    const std::u16string_view plain = std::u16string_view(ascii).substr(0, length);
    for (size_t shift = 0; shift < 8; ++shift) ExpectAsReference(plain, shift);
    for (size_t at = 0; at <= length; ++at) {
      const size_t shift = (length + at) % 8;
      std::u16string text(plain);
      for (const char16_t unit : EDGE_UNITS) {
        if (at == length) break;
        text[at] = unit;
        ExpectAsReference(text, shift);
      }
      for (const std::u16string& pair : {std::u16string{0xD83D, 0xDE00}, std::u16string{0xDE00, 0xD83D}}) {
        text = std::u16string(plain.substr(0, at)) + pair + std::u16string(plain.substr(at));
        ExpectAsReference(text, shift);
      }
    }
  }
}

// ASCII runs of every length between two wide units, then a tail of every
// short length: the run after a wide unit ends at each place of its blocks,
// at the text's end or at the next wide unit.
TEST(Utf, EncodeUtf8MatchesTheReferenceBetweenWideUnits) {
  std::u16string ascii;
  for (size_t i = 0; i < 48; ++i) ascii.push_back(static_cast<char16_t>(u'a' + i % 26));
  const std::u16string_view run(ascii);
  for (const std::u16string_view wide : {std::u16string_view(u"\u4E2D"), std::u16string_view(u"\u00E9\u00E9"),
                                          std::u16string_view(u"\U0001F600"), std::u16string_view(u"\xDC00")}) {
    for (size_t between = 0; between <= run.size(); ++between) {
      for (size_t tail = 0; tail <= 20; ++tail) {
        const std::u16string text = u"x" + std::u16string(wide) + std::u16string(run.substr(0, between)) +
                                    std::u16string(wide) + std::u16string(run.substr(0, tail));
        ExpectAsReference(text, (between + tail) % 8);
      }
    }
  }
}

// Random texts, mostly ASCII with runs of wide units and surrogates in any
// order, of lengths up to 300.
TEST(Utf, EncodeUtf8MatchesTheReferenceOnRandomTexts) {
  std::mt19937 random(20270104);
  for (int round = 0; round < 3000; ++round) {
    const size_t length = random() % 301;
    const unsigned wideShare = random() % 4; // none, few, some, most
    std::u16string text;
    while (text.size() < length) {
      const unsigned draw = random() % 16;
      if (draw >= wideShare * 4) {
        text.push_back(static_cast<char16_t>(random() % 0x80));
      } else if (draw % 2 == 0) {
        text.push_back(EDGE_UNITS[random() % std::size(EDGE_UNITS)]);
      } else {
        text.push_back(static_cast<char16_t>(0x80 + random() % 0xFF80));
      }
    }
    ExpectAsReference(text, random() % 8);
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
