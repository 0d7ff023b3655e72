// Loads the built Quarvelin.so the way the host does and checks the exports,
// registration and the handler's guards through it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/Exports.h"
#include "tests/support/TestHost.h"
#include "tests/support/TraceCapture.h"
#include "tools/host/ModuleLibrary.h"

namespace {

using Sequence = std::vector<std::pair<unsigned long, std::string>>;
constexpr unsigned long INFO_PRIORITY = 8;
constexpr unsigned long ERROR_PRIORITY = 128;

// Builds the expected trace list from the messages alone. One error message becomes two entries,
// {8, "[%t]"} and {128, text}; three messages become six.
Sequence Pairs(std::initializer_list<std::pair<unsigned long, const char*>> messages) {
  Sequence sequence;
  for (const auto& [priority, text] : messages) {
    // The prefix entry has the info priority even when the message after it is an error.
    sequence.emplace_back(INFO_PRIORITY, "[%t]");
    sequence.emplace_back(priority, text);
  }
  return sequence;
}

// One fresh load of the module per test, with the reference host's loader:
// its static state starts anew.
class LoadedModule : public ::testing::Test {
protected:
  // The function pointers point into the loaded module, so they and any handler it registers may
  // be used only until TearDown.
  void SetUp() override {
    m_pLibrary = CModuleLibrary::Open(QUARVELIN_MODULE_PATH);
    Load = m_pLibrary->LoadModuleData;
    UnLoad = m_pLibrary->UnLoadModuleData;
    GetDesc = m_pLibrary->GetDesc;
    GetName = m_pLibrary->GetName;
    GetModuleKey = m_pLibrary->GetModuleKey;
  }
  // Releases the module while m_traces still exists. Members are destroyed in reverse order of
  // declaration, so without this the capture would go first.
  void TearDown() override { m_pLibrary.reset(); }

  std::unique_ptr<CModuleLibrary> m_pLibrary;
  LoadModuleDataFn Load = nullptr;
  UnLoadModuleDataFn UnLoad = nullptr;
  ModuleTextFn GetDesc = nullptr;
  ModuleTextFn GetName = nullptr;
  ModuleTextFn GetModuleKey = nullptr;
  CTraceCapture m_traces;
};

TEST_F(LoadedModule, TextExportsAreExact) {
  // Given as bytes so that the check does not depend on the encoding of this source file. The
  // closing zero is part of the array: 29 bytes are compared, and a longer description fails too.
  const unsigned char description[] = {0xD3, 0xB2, 0xBC, 0xFE, 0xB1, 0xE4, 0xB8, 0xFC, 0xD0, 0xC5,
                                       0xCF, 0xA2, 0xC8, 0xD5, 0xD6, 0xBE, 0xB7, 0xD6, 0xCE, 0xF6,
                                       0xB4, 0xA6, 0xC0, 0xED, 0xC4, 0xA3, 0xBF, 0xE9, 0x00};
  EXPECT_EQ(std::memcmp(GetDesc(), description, sizeof description), 0);
  EXPECT_EQ(std::strlen(GetDesc()), 28u);
  EXPECT_STREQ(GetName(), "Quarvelin");
  EXPECT_STREQ(GetModuleKey(), QUARVELIN_MODULE_KEY);
  // The line above compares with a constant of the build; the fixed length also catches a constant
  // of the wrong size.
  EXPECT_EQ(std::strlen(GetModuleKey()), 16u);
  EXPECT_TRUE(m_traces.Records().empty()) << "the text exports trace nothing";
}

TEST_F(LoadedModule, LoadWithoutServerObjectRegistersNothing) {
  // The result is 0 here just as after a successful registration, so the traces are what tells the
  // cases apart.
  EXPECT_EQ(Load(nullptr), 0);
  EXPECT_EQ(m_traces.Sequence(), Pairs({{INFO_PRIORITY, "[Base LoadModuleData] Begin.\n"},
                                        {INFO_PRIORITY, "[Base LoadModuleData] pServerObject is NULL.\n"},
                                        {INFO_PRIORITY, "[Base LoadModuleData] End.\n"}}));
}

TEST_F(LoadedModule, LoadWithoutMessageManagerTracesIt) {
  CTestServer server;
  // The server object itself is present, so loading gets past the first null check and stops at
  // the second, still tracing its End.
  server.serverObject.m_pMessageManager = nullptr;
  EXPECT_EQ(Load(&server.serverObject), 0);
  EXPECT_EQ(m_traces.Sequence(), Pairs({{INFO_PRIORITY, "[Base LoadModuleData] Begin.\n"},
                                        {INFO_PRIORITY, "[Base LoadModuleData] pMessageManager = NULL.\n"},
                                        {INFO_PRIORITY, "[Base LoadModuleData] End.\n"}}));
}

TEST_F(LoadedModule, LoadRegistersTheHandlerAndUnloadUnregistersIt) {
  CTestServer server;
  EXPECT_EQ(Load(&server.serverObject), 0);
  // ASSERT rather than EXPECT, because the next lines read element 0.
  ASSERT_EQ(server.messageManager.m_registered.size(), 1u);
  EXPECT_EQ(server.messageManager.m_registered[0].first, 4126);
  EXPECT_NE(server.messageManager.m_registered[0].second, nullptr);
  EXPECT_EQ(UnLoad(), 0);
  // Comparing the whole list also fails on a second unregistration or another id.
  EXPECT_EQ(server.messageManager.m_unregistered, std::vector<int32_t>{4126});
  EXPECT_EQ(m_traces.Sequence(), Pairs({{INFO_PRIORITY, "[Base LoadModuleData] Begin.\n"},
                                        {INFO_PRIORITY, "[Base LoadModuleData] End.\n"},
                                        {INFO_PRIORITY, "[Base UnLoadModuleData] Begin.\n"},
                                        {INFO_PRIORITY, "[Base UnLoadModuleData] End.\n"}}));
  // Each record names the module's own source file.
  for (const TraceRecord& record : m_traces.Records()) EXPECT_NE(record.file.find("Quarvelin.cpp"), std::string::npos);
}

TEST_F(LoadedModule, UnloadWithoutLoadOnlyTraces) {
  // Each test loads the module anew, so no earlier registration is left for this call to undo.
  EXPECT_EQ(UnLoad(), 0);
  EXPECT_EQ(m_traces.Sequence(), Pairs({{INFO_PRIORITY, "[Base UnLoadModuleData] Begin.\n"},
                                        {INFO_PRIORITY, "[Base UnLoadModuleData] End.\n"}}));
}

TEST_F(LoadedModule, NullLoadAfterAGoodOneKeepsTheHandlerButUnregistersNothing) {
  CTestServer server;
  ASSERT_EQ(Load(&server.serverObject), 0);
  // Taken before the second Load, since the test calls this same handler after UnLoad.
  CClientCommand* handler = server.messageManager.m_registered.at(0).second;
  ASSERT_EQ(Load(nullptr), 0);
  // Drops the traces of both loads; the six entries expected below come from UnLoad and DoMessage.
  m_traces.Clear();
  EXPECT_EQ(UnLoad(), 0);
  EXPECT_TRUE(server.messageManager.m_unregistered.empty());
  // The handler still holds the first server object: it gets past its guard.
  server.serverObject.m_pConnectManager = nullptr;
  CTestMessage message(MakeBody(ChangeLogRecord{}, u""));
  // The handler still answers after UnLoad, and it sees the connect manager set to null after
  // registration, so it reads that pointer at the time of the call.
  EXPECT_EQ(handler->DoMessage(&message, 0, nullptr), 0);
  EXPECT_EQ(m_traces.Sequence(), Pairs({{INFO_PRIORITY, "[Base UnLoadModuleData] Begin.\n"},
                                        {INFO_PRIORITY, "[Base UnLoadModuleData] End.\n"},
                                        {INFO_PRIORITY, "[CBaseCommand::DoMessage] m_pConnectManager = NULL"}}));
}

// Takes the guards one by one, clearing the traces before each call so that each expected list
// holds a single message. A null message gives -1; a missing body or connect manager gives 0.
TEST_F(LoadedModule, HandlerGuards) {
  CTestServer server;
  ASSERT_EQ(Load(&server.serverObject), 0);
  CClientCommand* handler = server.messageManager.m_registered.at(0).second;
  CTestMessage message(MakeBody(ChangeLogRecord{}, u""));
  CTestMessage withoutBody = CTestMessage::WithoutBody();

  m_traces.Clear();
  EXPECT_EQ(handler->DoMessage(nullptr, 0, nullptr), -1);
  EXPECT_EQ(m_traces.Sequence(), Pairs({{ERROR_PRIORITY, "[CBaseCommand::DoMessage] pMessage is NULL.\n"}}));

  m_traces.Clear();
  EXPECT_EQ(handler->DoMessage(&withoutBody, 0, nullptr), 0);
  EXPECT_EQ(m_traces.Sequence(), Pairs({{ERROR_PRIORITY, "[CBaseCommand::DoMessage] pMessageBody is NULL.\n"}}));

  m_traces.Clear();
  // Comes last because it stays null from here on; the two calls before it ran with the connect
  // manager the test server provides.
  server.serverObject.m_pConnectManager = nullptr;
  EXPECT_EQ(handler->DoMessage(&message, 0, nullptr), 0);
  // This text has no line break at its end, unlike the other two guards' messages, and the
  // comparison is exact.
  EXPECT_EQ(m_traces.Sequence(), Pairs({{INFO_PRIORITY, "[CBaseCommand::DoMessage] m_pConnectManager = NULL"}}));
  // Checked once at the end, as nothing in this test empties the list: none of the three calls may
  // have created a packet.
  EXPECT_TRUE(server.packetFactory.m_created.empty());
}

} // namespace
