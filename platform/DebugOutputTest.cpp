#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Collected {
  std::vector<std::u16string> texts;
};

void Collect(std::u16string_view text, void* context) { static_cast<Collected*>(context)->texts.emplace_back(text); }

void Count(std::u16string_view, void* context) { static_cast<std::atomic<int>*>(context)->fetch_add(1); }

TEST(DebugOutput, SinkReceivesEachTextWholeAndUnchanged) {
  Collected collected;
  platform::SetDebugOutputSink(&Collect, &collected);
  platform::OutputDebugString(u"SecLog011103 \u63D2\u5165\u6570\u636E\u5E93\u5931\u8D25");
  platform::OutputDebugString(u"%s%n");
  platform::OutputDebugString(nullptr);
  platform::SetDebugOutputSink(nullptr, nullptr);
  EXPECT_EQ(collected.texts,
            (std::vector<std::u16string>{u"SecLog011103 \u63D2\u5165\u6570\u636E\u5E93\u5931\u8D25", u"%s%n"}));
}

TEST(DebugOutput, WithoutSinkWritesOneUtf8LineToStandardError) {
  ::testing::internal::CaptureStderr();
  platform::OutputDebugString(u"a\u00E9");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "a\xC3\xA9\n");
}

TEST(DebugOutput, SinkMayBeSwappedWhileThreadsWrite) {
  std::atomic<int> first{0};
  std::atomic<int> second{0};
  platform::SetDebugOutputSink(&Count, &first);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([] {
      for (int i = 0; i < 2000; ++i) platform::OutputDebugString(u"x");
    });
  }
  platform::SetDebugOutputSink(&Count, &second);
  for (auto& writer : writers) writer.join();
  platform::SetDebugOutputSink(nullptr, nullptr);
  EXPECT_EQ(first.load() + second.load(), 8000);
}

} // namespace
