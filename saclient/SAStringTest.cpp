#include "saclient/SAString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <variant>

namespace {

std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// One Format call checked against the C library's snprintf with the same
// format and a value of the same type.
struct FormatCase {
  const char* format;
  std::variant<int32_t, uint32_t, int64_t, uint64_t, const char*> value;
};

std::string WithSnprintf(const FormatCase& c) {
  char buffer[256];
  // The formats are the constants of the table below.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::visit([&](auto value) { std::snprintf(buffer, sizeof buffer, c.format, value); }, c.value);
#pragma GCC diagnostic pop
  return buffer;
}

std::u16string WithFormat(const FormatCase& c) {
  const std::u16string format = Widen(c.format);
  SAString out;
  std::visit(
      [&](auto value) {
        if constexpr (std::is_same_v<decltype(value), const char*>) out.Format(format.c_str(), Widen(value));
        else out.Format(format.c_str(), value);
      },
      c.value);
  return std::u16string(out.View());
}

TEST(SAStringFormat, AgreesWithSnprintf) {
  const FormatCase cases[] = {
      {"%d", int32_t{0}},           {"%d", int32_t{-42}},         {"%d", INT32_MIN},
      {"port %d!", int32_t{56788}}, {"%5d|", int32_t{-42}},       {"%-5d|", int32_t{42}},
      {"%05d", int32_t{-42}},       {"%+d", int32_t{7}},          {"% d", int32_t{7}},
      {"%.3d", int32_t{5}},         {"%.0d", int32_t{0}},         {"%08.3d", int32_t{5}},
      {"%i", int32_t{123}},         {"%u", uint32_t{4294967295u}}, {"%x", uint32_t{0xBEEF}},
      {"%X", uint32_t{0xBEEF}},     {"%#x", uint32_t{255}},       {"%#x", uint32_t{0}},
      {"%#o", uint32_t{8}},         {"%o", uint32_t{0}},
      {"%08X", uint32_t{0x1A2B}},   {"%02X", uint32_t{7}},        {"%lld", int64_t{INT64_MIN}},
      {"%llu", uint64_t{UINT64_MAX}},
      {"%hd", int32_t{40000}},      {"%hhu", uint32_t{300}},      {"%hhd", int32_t{200}},
      {"%c", int32_t{'A'}},         {"%3c|", int32_t{'z'}},       {"%s", "text"},
      {"[%8s]", "abc"},             {"[%-8s]", "abc"},            {"[%.2s]", "abcdef"},
      {"100%% %s", "done"},         {"%s", ""},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(WithFormat(c), Widen(WithSnprintf(c))) << c.format;
  }
}

// Where the Windows C run-time prints otherwise, the formatter keeps one
// rendering on every system: "%#.0o" of 0 is "0" as the C standard has it
// (the run-time prints nothing), and 'l' names 64 bits (the run-time's long
// has 32), so that a size or count renders whole in either build.
TEST(SAStringFormat, RendersAlikeWhereTheWindowsRuntimeDiffers) {
  const struct {
    FormatCase format;
    const char16_t* expected;
  } cases[] = {
      {{"%#.0o", uint32_t{0}}, u"0"},
      {{"%lx", uint64_t{0x123456789ABCDEFull}}, u"123456789abcdef"},
      {{"%lu", uint32_t{4294967295u}}, u"4294967295"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithFormat(c.format), c.expected) << c.format.format;
#if !defined(_WIN32)
    EXPECT_EQ(WithFormat(c.format), Widen(WithSnprintf(c.format))) << c.format.format;
#endif
  }
}

// printf reinterprets an integer at the width its conversion names.
TEST(SAStringFormat, ReinterpretsIntegersAtTheConversionWidth) {
  EXPECT_EQ(SAString().Format(u"%d", uint32_t{4294967295u}).View(), u"-1");
  EXPECT_EQ(SAString().Format(u"%u", int32_t{-1}).View(), u"4294967295");
  EXPECT_EQ(SAString().Format(u"%lu", int32_t{-1}).View(), u"18446744073709551615");
  EXPECT_EQ(SAString().Format(u"%d", int64_t{0x100000005}).View(), u"5");
}

TEST(SAStringFormat, TextsStayUtf16) {
  const char16_t* cjk = u"硬件变更";
  const char16_t* astral = u"\U0001F600\U00020BB7"; // two surrogate pairs
  EXPECT_EQ(SAString().Format(u"<%s|%s>", cjk, astral).View(), u"<硬件变更|\U0001F600\U00020BB7>");
  EXPECT_EQ(SAString().Format(u"%.2s", astral).View(), u"\U0001F600"); // precision counts units
  EXPECT_EQ(SAString().Format(u"%s=%d", SAString(u"port"), 5).View(), u"port=5");
  EXPECT_EQ(SAString().Format(u"%s", static_cast<const char16_t*>(nullptr)).View(), u"(null)");
}

TEST(SAStringFormat, RefusesWhatItCannotFormatAndKeepsTheText) {
  struct Refused {
    const char16_t* format;
    bool withText; // otherwise an integer is passed
  };
  const Refused cases[] = {
      {u"%d", true},  {u"%s", false}, {u"%d %d", false}, {u"%q", false},
      {u"abc%", false}, {u"%*d", false}, {u"%99999999d", false},
  };
  for (const Refused& c : cases) {
    SAString text(u"kept");
    if (c.withText) EXPECT_THROW(text.Format(c.format, u"x"), std::invalid_argument);
    else EXPECT_THROW(text.Format(c.format, 1), std::invalid_argument);
    EXPECT_EQ(text.View(), u"kept");
  }
}

TEST(SAString, BuildsAssignsAndConcatenates) {
  EXPECT_TRUE(SAString(static_cast<const char16_t*>(nullptr)).IsEmpty());
  SAString text(u"127.0.0.1");
  text = text + u":" + SAString(u"56788") + u"@seclog";
  EXPECT_EQ(text.View(), u"127.0.0.1:56788@seclog");
  EXPECT_EQ((u"[" + text).View(), u"[127.0.0.1:56788@seclog");
  text = static_cast<const char16_t*>(nullptr);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(text.GetWideChars()[0], u'\0');
}

} // namespace
