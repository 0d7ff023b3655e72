/*
 * Checks OutputDebugString through a collecting sink and, without one, through captured standard
 * error. The first test removes its sink at the end because the second needs none installed.
 */
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Copies each text, so the comparison can run after the pages are unmapped.
void Collect(std::u16string_view text, void* context) {
  static_cast<std::vector<std::u16string>*>(context)->emplace_back(text);
}

// A text that ends on the last unit of a page followed by an unreadable one is
// read no further than its NUL.
TEST(DebugOutput, TextEndingAtAPageBoundaryIsReadNoFurther) {
  std::vector<std::u16string> texts;
  platform::SetDebugOutputSink(&Collect, &texts);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* const pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
  // Last unit of the readable page: "z" starts one unit before it, the empty text on it, and
  // reading past the NUL faults.
  char16_t* const last = reinterpret_cast<char16_t*>(static_cast<char*>(pages) + page) - 1;
  *last = u'\0';
  last[-1] = u'z';
  texts.clear();
  platform::OutputDebugString(last - 1);
  platform::OutputDebugString(last);
  platform::SetDebugOutputSink(nullptr, nullptr);
  munmap(pages, 2 * page);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"z", u""}));
}

TEST(DebugOutput, WithoutSinkWritesOneUtf8LineToStandardError) {
  ::testing::internal::CaptureStderr();
  platform::OutputDebugString(u"a\u00E9");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "a\xC3\xA9\n");
}

} // namespace
