#include "platform/AnsiConversion.h"

#include <gtest/gtest.h>

#include "platform/win32/WindowsApi.h"

namespace {

TEST(AnsiConversion, ConvertsThroughTheAnsiCodePageUpToTheFirstNul) {
  EXPECT_EQ(platform::WideToAnsi(u"10.0.0.1"), "10.0.0.1");
  EXPECT_EQ(platform::WideToAnsi(std::u16string_view(u"172.16\0.0.5", 11)), "172.16");
  EXPECT_EQ(platform::WideToAnsi(u""), "");
  // A character the code page has no byte for becomes its default character,
  // as the system converts it; that is not a failure.
  wchar_t han[] = L"\u4E2D";
  char expected[8] = {};
  ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, han, 1, expected, sizeof expected, nullptr, nullptr), 0);
  EXPECT_EQ(platform::WideToAnsi(u"1\u4E2D"), std::string("1") + expected);
}

} // namespace
