/*
 * Drives the host's objects the way the module does, through the interface pointers in the server
 * object, and checks the results on the concrete classes behind them. Alerts go through a real
 * writer into a temporary file, which is read back after Finish. Each test gets a fresh server, so
 * its counters start at zero.
 */
#include "tools/host/HostObjects.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/FixedText.h"
#include "tools/host/Console.h"

namespace {

// Rewinds first, because the writer leaves the file position behind what it wrote.
std::string ReadAll(std::FILE* pFile) {
  std::rewind(pFile);
  std::string text;
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pFile)) > 0) text.append(buffer, count);
  return text;
}

class HostServerTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(m_pFile, nullptr); }
  void TearDown() override { std::fclose(m_pFile); }

  // Members are initialized in this order: the writer takes the file, and the server takes the
  // writer and the console.
  std::FILE* m_pFile = std::tmpfile();
  CAlertWriter m_writer{m_pFile};
  CConsole m_console{false};
  CHostServer m_server{m_writer, m_console};
};

TEST_F(HostServerTest, AnAlertPacketIsDeliveredAsOneJsonLine) {
  ChangeAlertPacket alert;
  // Clears padding and unused text slots as well, so that no unset bytes are copied into the
  // packet.
  std::memset(&alert, 0, sizeof alert);
  alert.LogGrade = 2;
  CopyToSlot(alert.MachineID, u"M-1");
  PacketBuffer* pPacket = m_server.serverObject.m_pPacketFactory->CreatePacket();
  ASSERT_NE(pPacket, nullptr);
  pPacket->WriteData(&alert, sizeof alert);
  // Frees the packet, so pPacket must not be used after this call.
  m_server.serverObject.m_pConnectManager->SendPacket(pPacket);
  ASSERT_TRUE(m_writer.Finish());

  const std::string text = ReadAll(m_pFile);
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  const nlohmann::json object = nlohmann::json::parse(text);
  EXPECT_EQ(object["LogGrade"], 2);
  EXPECT_EQ(object["MachineID"], "M-1");
  EXPECT_EQ(m_server.connectManager.Delivered(), 1u);
  EXPECT_EQ(m_server.packetFactory.Created(), 1u);
}

// Sizes on either side of an alert's, and an alert's content replaced by a
// shorter one: only what the packet holds last counts.
TEST_F(HostServerTest, APacketOfAnotherSizeIsCountedNotDelivered) {
  // One byte longer than an alert, so the lengths below are none at all, one byte short of an
  // alert and one byte over.
  const unsigned char bytes[sizeof(ChangeAlertPacket) + 1] = {};
  for (size_t length : {size_t{0}, sizeof bytes - 2, sizeof bytes}) {
    PacketBuffer* pPacket = m_server.serverObject.m_pPacketFactory->CreatePacket();
    // Writes a full alert first, so that the next write has to undo the packet's alert state;
    // otherwise the old alert would be delivered.
    pPacket->WriteData(bytes, static_cast<int32_t>(sizeof bytes - 1));
    EXPECT_EQ(pPacket->WriteData(bytes, static_cast<int32_t>(length)), static_cast<int32_t>(length));
    // Has to come before SendPacket, which deletes the packet.
    EXPECT_EQ(static_cast<CHostPacket*>(pPacket)->Content().size(), length);
    m_server.serverObject.m_pConnectManager->SendPacket(pPacket);
  }
  m_server.serverObject.m_pConnectManager->SendPacket(nullptr);
  ASSERT_TRUE(m_writer.Finish());
  EXPECT_EQ(ReadAll(m_pFile), "");
  EXPECT_EQ(m_server.connectManager.Delivered(), 0u);
  // The three packets of a wrong size and the null one; Returned leaves the null one out and so
  // matches Created.
  EXPECT_EQ(m_server.connectManager.Malformed(), 4u);
  EXPECT_EQ(m_server.connectManager.Returned(), 3u);
  EXPECT_EQ(m_server.packetFactory.Created(), 3u);
}

TEST_F(HostServerTest, TheMessageManagerKnowsTheRegisteredHandler) {
  struct CHandler final : CClientCommand {
    int32_t DoMessage(Message*, uintptr_t, SAConnection*) override { return 0; }
  } handler;
  MessageManager* pManager = m_server.serverObject.m_pMessageManager;
  EXPECT_EQ(m_server.messageManager.HandlerFor(CHANGE_LOG_COMMAND), nullptr);
  pManager->RegisterCommand(CHANGE_LOG_COMMAND, &handler);
  EXPECT_EQ(m_server.messageManager.HandlerFor(CHANGE_LOG_COMMAND), &handler);
  // A neighbouring id finds nothing, so the lookup goes by the exact id.
  EXPECT_EQ(m_server.messageManager.HandlerFor(CHANGE_LOG_COMMAND + 1), nullptr);
  // Takes the pointer out of the map before the local handler goes out of scope.
  pManager->UnRegisterCommand(CHANGE_LOG_COMMAND);
  EXPECT_EQ(m_server.messageManager.HandlerFor(CHANGE_LOG_COMMAND), nullptr);
}

} // namespace
