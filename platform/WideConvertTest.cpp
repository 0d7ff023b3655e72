#include "platform/WideConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <random>
#include <string>

namespace {

struct DecimalCase {
  const char16_t* text;
  int32_t expected;
};

TEST(WideConvert, DecimalConversionsFollowTheRunTimeRules) {
  const DecimalCase cases[] = {
      {u"", 0},
      {u"abc", 0},
      {u"12", 12},
      {u" 12x", 12},
      {u"\t\n\v\f\r 7", 7},
      {u"-3", -3},
      {u"+42", 42},
      {u"- 3", 0},          // the sign must touch the digits
      {u"0056788", 56788},
      {u"\u0663", 0},       // another script's digit is not a digit
      {u"12\u0663", 12},
      {u"\u00A012", 0},     // no-break space is not white space here
      {u"2147483647", INT32_MAX},
      {u"2147483648", INT32_MAX},
      {u"99999999999999999999", INT32_MAX},
      {u"-2147483648", INT32_MIN},
      {u"-2147483649", INT32_MIN},
      {u"-99999999999999999999", INT32_MIN},
      {u"4294967298", INT32_MAX},                  // saturates, never wraps
      {u"000000000000000000002147483647", INT32_MAX}, // leading zeros count for nothing
      {u"-0", 0},
      {u"+-1", 0},
      {u"9/", 9},                                  // '/' lies just below '0'
      {u"9:", 9},                                  // ':' just above '9'
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::_wtol(c.text), c.expected) << "text index " << (&c - cases);
    EXPECT_EQ(platform::_wtoi(c.text), c.expected) << "text index " << (&c - cases);
    // A digit after the span must not be read.
    const std::u16string followed = std::u16string(c.text) + u"7";
    EXPECT_EQ(platform::SpanToInt(followed.data(), followed.size() - 1), c.expected) << "text index " << (&c - cases);
  }
}

struct BaseCase {
  const char16_t* text;
  int base;
  int32_t expected;
  int consumed; // units up to *end
};

TEST(WideConvert, WcstolHandlesBasesAndReportsTheEnd) {
  const BaseCase cases[] = {
      {u"41", 16, 0x41, 2},
      {u"0x41", 16, 0x41, 4},
      {u"0X1f;", 16, 0x1F, 4},
      {u"0xg", 16, 0, 1},        // "0" is read, the x is not a prefix
      {u"1F600", 16, 0x1F600, 5},
      {u"zz", 16, 0, 0},
      {u"", 10, 0, 0},
      {u" -12abc", 10, -12, 4},
      {u"65abc", 10, 65, 2},
      {u"010", 0, 8, 3},
      {u"0x10", 0, 16, 4},
      {u"FFFFFFFFF", 16, INT32_MAX, 9},
      {u"-80000000", 16, INT32_MIN, 9},
      {u"12", 1, 0, 0},          // invalid base
  };
  for (const auto& c : cases) {
    const char16_t* end = nullptr;
    EXPECT_EQ(platform::wcstol(c.text, &end, c.base), c.expected) << "case " << (&c - cases);
    EXPECT_EQ(end - c.text, c.consumed) << "case " << (&c - cases);
  }
}

// _wtoi, _wtol and SpanToInt read decimals by their own loop; on any text
// they must give what wcstol gives in base 10, SpanToInt on the span alone.
TEST(WideConvert, DecimalConversionsAgreeWithWcstolInBaseTen) {
  const char16_t alphabet[] = u"0123456789 \t\v+-/:x\u0663";
  std::mt19937 random(4126);
  std::uniform_int_distribution<size_t> pickUnit(0, std::size(alphabet) - 2);
  std::uniform_int_distribution<int> pickLength(0, 14);
  for (int round = 0; round < 20000; ++round) {
    std::u16string text;
    for (int n = pickLength(random); n > 0; --n) text.push_back(alphabet[pickUnit(random)]);
    const int32_t expected = platform::wcstol(text.c_str(), nullptr, 10);
    ASSERT_EQ(platform::_wtoi(text.c_str()), expected) << "text of " << text.size() << " units, round " << round;
    ASSERT_EQ(platform::_wtol(text.c_str()), expected) << "round " << round;
    const size_t span = static_cast<size_t>(pickLength(random)) % (text.size() + 1);
    const char16_t* stop = nullptr;
    const int32_t value = platform::SpanToInt(text.data(), span, &stop);
    ASSERT_EQ(value, platform::wcstol(text.substr(0, span).c_str(), nullptr, 10))
        << "span of " << span << " units, round " << round;
    // The units after the stop do not count.
    const size_t read = static_cast<size_t>(stop - text.data());
    ASSERT_LE(read, span) << "round " << round;
    ASSERT_EQ(platform::SpanToInt(text.data(), std::min(read + 1, span)), value) << "round " << round;
  }
}

} // namespace
