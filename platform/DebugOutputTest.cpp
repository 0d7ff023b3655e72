/*
 * Exercises the debug channel with sinks that record, count or check what reaches them, plus the
 * path without a sink. The sink is process-wide state, so a test that installs one puts the null
 * sink back at its end; the standard error test depends on that. Collect and Reenter append to a
 * plain vector without a lock and therefore serve single-threaded tests, while the threaded tests
 * use sinks built on atomics. Two of those tests swap sinks under load: one checks that no text is
 * lost or doubled, the other that a replaced sink stays quiet.
 */
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Collected {
  std::vector<std::u16string> texts;
};

// Copies the text into a string of its own, because a caller may overwrite its buffer before the
// result is compared, as the placement test does on each pass.
void Collect(std::u16string_view text, void* context) { static_cast<Collected*>(context)->texts.emplace_back(text); }

void Count(std::u16string_view, void* context) { static_cast<std::atomic<int>*>(context)->fetch_add(1); }

TEST(DebugOutput, SinkReceivesEachTextWholeAndUnchanged) {
  Collected collected;
  platform::SetDebugOutputSink(&Collect, &collected);
  platform::OutputDebugString(u"SecLog011103 \u63D2\u5165\u6570\u636E\u5E93\u5931\u8D25");
  // Format directives must come through as plain characters; a channel that used the text as a
  // format string would change them.
  platform::OutputDebugString(u"%s%n");
  // A null pointer must add no entry, not even an empty one, so two texts are expected from three
  // calls.
  platform::OutputDebugString(nullptr);
  platform::SetDebugOutputSink(nullptr, nullptr);
  EXPECT_EQ(collected.texts,
            (std::vector<std::u16string>{u"SecLog011103 \u63D2\u5165\u6570\u636E\u5E93\u5931\u8D25", u"%s%n"}));
}

// Every start and length gives exactly the text up to its NUL, whatever
// follows it, and a text ending at the last unit before an inaccessible page
// is read without touching that page.
TEST(DebugOutput, SinkReceivesTextsOfEveryLengthAndPlacement) {
  // Eight offsets of two bytes each cover every unit position in a 16-byte block. The furthest
  // text starts at 7 with length 39, so its NUL is at index 46 and still has filler behind it
  // within the 64 units.
  alignas(16) char16_t buffer[64];
  Collected collected;
  platform::SetDebugOutputSink(&Collect, &collected);
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t length = 0; length < 40; ++length) {
      std::fill(std::begin(buffer), std::end(buffer), u'\0');
      for (size_t i = 0; i < length; ++i) buffer[offset + i] = static_cast<char16_t>(u'a' + i % 26);
      // Filler starts one past the NUL: with offset 2 and length 3 the letters are at 2 to 4, the
      // NUL at 5 and '>' from 6 on, so reading too far shows up in the text.
      for (size_t i = offset + length + 1; i < std::size(buffer); ++i) buffer[i] = u'>';
      collected.texts.clear();
      platform::OutputDebugString(buffer + offset);
      ASSERT_EQ(collected.texts.size(), 1u);
      EXPECT_EQ(collected.texts[0], std::u16string_view(buffer + offset, length)) << offset << "+" << length;
    }
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* const pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
  // The last whole unit before the protected page. It holds the NUL, so the text at last - 1 is
  // "z" and the one at last is empty; reading one unit further would fault.
  char16_t* const last = reinterpret_cast<char16_t*>(static_cast<char*>(pages) + page) - 1;
  *last = u'\0';
  last[-1] = u'z';
  collected.texts.clear();
  platform::OutputDebugString(last - 1);
  platform::OutputDebugString(last);
  platform::SetDebugOutputSink(nullptr, nullptr);
  munmap(pages, 2 * page);
  EXPECT_EQ(collected.texts, (std::vector<std::u16string>{u"z", u""}));
}

TEST(DebugOutput, WithoutSinkWritesOneUtf8LineToStandardError) {
  ::testing::internal::CaptureStderr();
  // U+00E9 takes two bytes in UTF-8, and the newline comes from the channel, not from the text.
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
  // The swap may fall before, between or after the writes, so the split between the counters is
  // open; only the sum is fixed, 4 threads times 2000 texts.
  platform::SetDebugOutputSink(&Count, &second);
  for (auto& writer : writers) writer.join();
  platform::SetDebugOutputSink(nullptr, nullptr);
  EXPECT_EQ(first.load() + second.load(), 8000);
}

// Once the installer returns, the replaced sink is never entered or still
// running, so its owner may destroy the context. Writers come and go while the
// sink is swapped many times.
struct Retirable {
  std::atomic<bool> retired{false};
  std::atomic<int> lateCalls{0};
};

void CheckNotRetired(std::u16string_view, void* context) {
  auto* sink = static_cast<Retirable*>(context);
  // Lingers inside the sink so that a swap is likely to overlap a running call. Returning at the
  // first hit counts a late call once.
  for (int spin = 0; spin < 200; ++spin) {
    if (sink->retired.load()) {
      sink->lateCalls.fetch_add(1);
      return;
    }
  }
}

TEST(DebugOutput, ReplacedSinkIsQuietOnceTheInstallerReturns) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&stop] {
      while (!stop.load()) {
        // Short-lived inner threads make the channel's per-thread state start and end over and
        // over while sinks are being swapped.
        std::thread([] {
          for (int i = 0; i < 200; ++i) platform::OutputDebugString(u"x");
        }).join();
      }
    });
  }
  // Holds every context to the end of the test, so a late call would be counted in a live object.
  // The pointers also keep each address stable when the vector grows, which the installed raw
  // context needs.
  std::vector<std::unique_ptr<Retirable>> sinks;
  for (int round = 0; round < 300; ++round) {
    sinks.push_back(std::make_unique<Retirable>());
    platform::SetDebugOutputSink(&CheckNotRetired, sinks.back().get());
    // Marks the previous sink only after the installer has returned; from then on any call that
    // sees the flag is late. The first round has no predecessor, and the last sink is never
    // marked.
    if (sinks.size() > 1) sinks[sinks.size() - 2]->retired.store(true);
    std::this_thread::yield();
  }
  stop.store(true);
  for (auto& writer : writers) writer.join();
  platform::SetDebugOutputSink(nullptr, nullptr);
  int lateCalls = 0;
  for (const auto& sink : sinks) lateCalls += sink->lateCalls.load();
  EXPECT_EQ(lateCalls, 0);
}

// A sink may write a trace itself; it reaches the same sink.
void Reenter(std::u16string_view text, void* context) {
  auto* collected = static_cast<Collected*>(context);
  collected->texts.emplace_back(text);
  // The comparison ends the recursion: "inner" does not write again. Appending before this call is
  // what puts "outer" ahead of "inner" in the result.
  if (text == u"outer") platform::OutputDebugString(u"inner");
}

TEST(DebugOutput, SinkMayWriteFromInside) {
  Collected collected;
  platform::SetDebugOutputSink(&Reenter, &collected);
  platform::OutputDebugString(u"outer");
  // A second round shows that the nested call left the channel usable on this thread.
  platform::OutputDebugString(u"outer");
  platform::SetDebugOutputSink(nullptr, nullptr);
  EXPECT_EQ(collected.texts, (std::vector<std::u16string>{u"outer", u"inner", u"outer", u"inner"}));
}

} // namespace
