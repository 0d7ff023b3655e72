// Small test implementations of the host's objects: they record what the
// module asks of them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/ChangeRecords.h"
#include "host/HostApi.h"

class CTestMessageManager final : public MessageManager {
public:
  int32_t RegisterCommand(int32_t commandId, CClientCommand* handler) override;
  int32_t UnRegisterCommand(int32_t commandId) override;

  std::vector<std::pair<int32_t, CClientCommand*>> m_registered;
  std::vector<int32_t> m_unregistered;
};

// A message whose body is a copy of the given bytes (or no body at all).
class CTestMessage final : public Message {
public:
  explicit CTestMessage(std::vector<unsigned char> body) : m_body(std::move(body)) {}
  static CTestMessage WithoutBody() { return CTestMessage(); }
  void GetMessageBody(MessageBodyInfo* pBodyInfo) override;

  std::vector<unsigned char> m_body;
  bool m_bHasBody = true;

private:
  CTestMessage() : m_bHasBody(false) {}
};

class CTestPacket final : public PacketBuffer {
public:
  int32_t WriteData(const void* pData, int32_t length) override;
  std::vector<unsigned char> m_data;
  int m_writes = 0;
};

class CTestPacketFactory final : public PacketFactory {
public:
  PacketBuffer* CreatePacket() override;
  bool m_bFail = false; // hands out no packet
  std::vector<std::unique_ptr<CTestPacket>> m_created;
  std::mutex m_mutex;
};

class CTestConnectManager final : public ConnectManager {
public:
  int32_t SendPacket(PacketBuffer* pPacket) override;
  std::vector<CTestPacket*> Sent();

private:
  std::mutex m_mutex;
  std::vector<CTestPacket*> m_sent;
};

// A complete server object; any manager may be taken away by nulling it.
struct CTestServer {
  CTestMessageManager messageManager;
  CTestConnectManager connectManager;
  CTestPacketFactory packetFactory;
  ServerObject serverObject{&messageManager, nullptr, &connectManager, &packetFactory};
};

// A record with its details text appended, as the host delivers it.
std::vector<unsigned char> MakeBody(const ChangeLogRecord& record, const std::u16string& details);
