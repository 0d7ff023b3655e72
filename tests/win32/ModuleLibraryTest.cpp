// Quarvelin.dll loaded as a Windows host loads it: LoadLibraryW, then its
// exports looked up by name and by ordinal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/Exports.h"
#include "tests/support/TestHost.h"
#include "tests/support/TraceCapture.h"

// After ACE's headers, which bring Winsock in the order it needs.
#include <windows.h>

namespace {

using Sequence = std::vector<std::pair<unsigned long, std::string>>;
constexpr unsigned long INFO_PRIORITY = 8;

// Each text of an information trace follows its "[%t]" thread record.
Sequence InfoTraces(std::initializer_list<const char*> texts) {
  Sequence sequence;
  for (const char* text : texts) {
    sequence.emplace_back(INFO_PRIORITY, "[%t]");
    sequence.emplace_back(INFO_PRIORITY, text);
  }
  return sequence;
}

// Holds one reference to the DLL during each test. The capture is a member, so it is installed
// before SetUp loads the library and removed only after TearDown has released it; traces written
// during loading would therefore show up in the tests' expectations too.
class ModuleLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    m_module = LoadLibraryW(L"Quarvelin.dll");
    ASSERT_NE(m_module, nullptr) << "LoadLibraryW failed with " << GetLastError();
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp failed, and then there is nothing to free.
    if (m_module) {
      EXPECT_TRUE(FreeLibrary(m_module));
    }
  }

  // Yields null for a missing export, so callers assert before calling. The casts check nothing:
  // Function must have the export's real signature and calling convention.
  template <typename Function>
  Function ByName(const char* name) const {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
  }

  HMODULE m_module = nullptr;
  CTraceCapture m_traces;
};

TEST_F(ModuleLibrary, ExportsTheFiveFunctionsByNameAndAtOrdinalsOneToFive) {
  // The order matters, since a name's index plus one is its ordinal: GetDesc is 1 and
  // UnLoadModuleData is 5.
  const char* const names[] = {"GetDesc", "GetModuleKey", "GetName", "LoadModuleData", "UnLoadModuleData"};
  for (WORD ordinal = 1; ordinal <= 5; ++ordinal) {
    const FARPROC byName = GetProcAddress(m_module, names[ordinal - 1]);
    ASSERT_NE(byName, nullptr) << names[ordinal - 1];
    // MAKEINTRESOURCEA puts the number where the name pointer would be, which makes GetProcAddress
    // look up by ordinal. Equal addresses show that both routes reach the same function.
    EXPECT_EQ(GetProcAddress(m_module, MAKEINTRESOURCEA(ordinal)), byName) << names[ordinal - 1];
  }
  EXPECT_EQ(GetProcAddress(m_module, MAKEINTRESOURCEA(6)), nullptr);
  // Undecorated names only: a stdcall export would carry "@n" or "_".
  EXPECT_EQ(GetProcAddress(m_module, "_GetName"), nullptr);
}

TEST_F(ModuleLibrary, TextExportsAreExact) {
  const auto getName = ByName<ModuleTextFn>("GetName");
  const auto getModuleKey = ByName<ModuleTextFn>("GetModuleKey");
  const auto getDesc = ByName<ModuleTextFn>("GetDesc");
  ASSERT_TRUE(getName && getModuleKey && getDesc);
  EXPECT_STREQ(getName(), "Quarvelin");
  EXPECT_STREQ(getModuleKey(), QUARVELIN_MODULE_KEY);
  // Only the length of the description is compared, not its words.
  EXPECT_EQ(std::strlen(getDesc()), 28u);
  EXPECT_TRUE(m_traces.Records().empty()) << "the text exports trace nothing";
}

TEST_F(ModuleLibrary, LoadWithoutServerObjectTracesAndRegistersNothing) {
  const auto load = ByName<LoadModuleDataFn>("LoadModuleData");
  ASSERT_NE(load, nullptr);
  // The result is 0 here just as in a successful load, so only the traces tell the two cases
  // apart.
  EXPECT_EQ(load(nullptr), 0);
  EXPECT_EQ(m_traces.Sequence(), InfoTraces({"[Base LoadModuleData] Begin.\n",
                                             "[Base LoadModuleData] pServerObject is NULL.\n",
                                             "[Base LoadModuleData] End.\n"}));
}

TEST_F(ModuleLibrary, LoadRegistersTheHandlerAndUnloadUnregistersIt) {
  const auto load = ByName<LoadModuleDataFn>("LoadModuleData");
  const auto unload = ByName<UnLoadModuleDataFn>("UnLoadModuleData");
  ASSERT_TRUE(load && unload);
  // Must stay alive until unload returns, because unloading calls back into its message manager to
  // remove the command.
  CTestServer server;
  EXPECT_EQ(load(&server.serverObject), 0);
  ASSERT_EQ(server.messageManager.m_registered.size(), 1u);
  EXPECT_EQ(server.messageManager.m_registered[0].first, 4126);
  EXPECT_NE(server.messageManager.m_registered[0].second, nullptr);
  EXPECT_EQ(unload(), 0);
  EXPECT_EQ(server.messageManager.m_unregistered, std::vector<int32_t>{4126});
  // The capture is not cleared between the calls, so this one comparison covers loading and
  // unloading: four texts, eight records, and an extra trace from either call fails it.
  EXPECT_EQ(m_traces.Sequence(), InfoTraces({"[Base LoadModuleData] Begin.\n", "[Base LoadModuleData] End.\n",
                                             "[Base UnLoadModuleData] Begin.\n", "[Base UnLoadModuleData] End.\n"}));
}

} // namespace
