// The loaded module with its spool on: its replay thread runs from
// LoadModuleData to UnLoadModuleData and never outlives the library's code.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/Exports.h"
#include "tests/support/ModuleSettingsFile.h"
#include "tests/support/TestDatabase.h"

namespace {

size_t ThreadsOfThisProcess() {
  size_t threads = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++threads;
  return threads;
}

// The count once it equals `expected`, or after two seconds. A joined thread
// can stay listed for a moment after the join returns, while the kernel
// releases it; a thread that was never stopped stays listed.
size_t ThreadsOnceSettledAt(size_t expected) {
  size_t threads = ThreadsOfThisProcess();
  for (int i = 0; i < 200 && threads != expected; ++i) {
    usleep(10000);
    threads = ThreadsOfThisProcess();
  }
  return threads;
}

bool ModuleIsLoaded() {
  void* handle = dlopen(QUARVELIN_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

template <typename Function>
Function Export(void* handle, const char* name) {
  return reinterpret_cast<Function>(dlsym(handle, name));
}

TEST(ModuleLifecycle, TheReplayThreadLivesFromLoadToUnloadAndKeepsItsCodeLoaded) {
  const std::filesystem::path spool =
      std::filesystem::temp_directory_path() / ("quarvelin-lifecycle-" + std::to_string(getpid()));
  testdb::WriteModuleSettingsFor(testdb::FixtureSettings(), spool.string());
  const size_t before = ThreadsOfThisProcess();

  // The host's order: load, unload, close.
  void* handle = dlopen(QUARVELIN_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  ASSERT_EQ(Export<LoadModuleDataFn>(handle, "LoadModuleData")(nullptr), 0);
  EXPECT_EQ(ThreadsOfThisProcess(), before + 1);
  ASSERT_EQ(Export<UnLoadModuleDataFn>(handle, "UnLoadModuleData")(), 0);
  EXPECT_EQ(ThreadsOnceSettledAt(before), before);
  dlclose(handle);
  EXPECT_FALSE(ModuleIsLoaded());

  // A host that closes the library without unloading the module: the thread
  // keeps the library loaded instead of running on in unmapped code, and a
  // later UnLoadModuleData still stops it.
  handle = dlopen(QUARVELIN_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  ASSERT_EQ(Export<LoadModuleDataFn>(handle, "LoadModuleData")(nullptr), 0);
  dlclose(handle);
  EXPECT_TRUE(ModuleIsLoaded());
  EXPECT_EQ(ThreadsOfThisProcess(), before + 1);
  handle = dlopen(QUARVELIN_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(Export<UnLoadModuleDataFn>(handle, "UnLoadModuleData")(), 0);
  EXPECT_EQ(ThreadsOnceSettledAt(before), before);
  dlclose(handle);
  EXPECT_FALSE(ModuleIsLoaded());
  std::filesystem::remove_all(spool);
}

} // namespace
