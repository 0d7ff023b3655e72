#include "platform/Com.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Bytes(const platform::GUID& guid) { return std::string(reinterpret_cast<const char*>(&guid), sizeof guid); }

TEST(Com, GuidsCarryVersionFourAndTheRfcVariant) {
  for (int i = 0; i < 100; ++i) {
    platform::GUID guid = {};
    ASSERT_EQ(platform::CoCreateGuid(&guid), 0);
    // The version is the top four bits of Data3, the variant the top two of Data4[0]: 0x4BCD >> 12
    // is 4 and 0xBF >> 6 is 2.
    EXPECT_EQ(guid.Data3 >> 12, 4);
    EXPECT_EQ(guid.Data4[0] >> 6, 2);
  }
}

TEST(Com, GuidsDoNotRepeatAcrossCallsAndThreads) {
  constexpr int THREADS = 8;
  constexpr int PER_THREAD = 5000;
  std::mutex mutex;
  std::set<std::string> seen;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&] {
      std::vector<std::string> made;
      for (int i = 0; i < PER_THREAD; ++i) {
        platform::GUID guid = {};
        platform::CoCreateGuid(&guid);
        made.push_back(Bytes(guid));
      }
      std::lock_guard lock(mutex);
      seen.insert(made.begin(), made.end());
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(seen.size(), size_t(THREADS * PER_THREAD));
}

TEST(Com, InitialisationSucceedsAndANullGuidIsRefused) {
  EXPECT_GE(platform::CoInitialize(nullptr), 0);
  platform::CoUninitialize();
  EXPECT_LT(platform::CoCreateGuid(nullptr), 0);
}

} // namespace
