#include "platform/ExecutablePath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ExecutablePath, NamesThisTestProgramWithTheSystemsSeparator) {
  char16_t buffer[1024];
  const uint32_t length = platform::GetModuleFileName(buffer, 1024);
  ASSERT_GT(length, 0u);
  const std::u16string path(buffer, length);
  EXPECT_EQ(buffer[length], 0);
  const size_t separator = path.rfind(platform::PATH_SEPARATOR);
  ASSERT_NE(separator, std::u16string::npos);
#if defined(_WIN32)
  EXPECT_EQ(path.substr(separator + 1), u"platform_test.exe");
  EXPECT_EQ(path.find(u'/'), std::u16string::npos);
#else
  EXPECT_EQ(path.substr(separator + 1), u"platform_test");
  EXPECT_EQ(path.front(), u'/');
#endif
}

TEST(ExecutablePath, APathThatDoesNotFitGivesNothing) {
  char16_t buffer[1024];
  const uint32_t length = platform::GetModuleFileName(buffer, 1024);
  ASSERT_GT(length, 1u);
  // Even capacity == length is too small, because the NUL needs a unit: a path of 20 units fails
  // with 20 and fits with 21. Length above 1 keeps length / 2 from being 0, where buffer[0] would
  // not be written.
  for (const uint32_t capacity : {length, length / 2, 1u}) {
    char16_t cut[1024];
    // A non-zero start value proves that the call itself cleared the first unit.
    cut[0] = u'x';
    EXPECT_EQ(platform::GetModuleFileName(cut, capacity), 0u) << capacity;
    EXPECT_EQ(cut[0], 0) << capacity;
  }
  EXPECT_EQ(platform::GetModuleFileName(buffer, length + 1), length);
}

} // namespace
