/*
 * Records what a module asks of its host, so that a test can compare it afterwards. The packet
 * factory owns the packets; the connect manager keeps bare pointers to those sent, so the factory
 * must outlive their use.
 */
#include "tests/support/TestHost.h"

#include <cstring>

int32_t CTestMessageManager::RegisterCommand(int32_t commandId, CClientCommand* handler) {
  m_registered.emplace_back(commandId, handler);
  return 0;
}

int32_t CTestMessageManager::UnRegisterCommand(int32_t commandId) {
  m_unregistered.push_back(commandId);
  return 0;
}

void CTestMessage::GetMessageBody(MessageBodyInfo* pBodyInfo) {
  pBodyInfo->pBody = m_bHasBody ? m_body.data() : nullptr;
}

int32_t CTestPacket::WriteData(const void* pData, int32_t length) {
  const auto* bytes = static_cast<const unsigned char*>(pData);
  // assign replaces earlier contents: after two writes m_data holds the second one, while m_writes
  // is 2.
  m_data.assign(bytes, bytes + length);
  ++m_writes;
  return length;
}

PacketBuffer* CTestPacketFactory::CreatePacket() {
  if (m_bFail) return nullptr;
  std::lock_guard lock(m_mutex);
  m_created.push_back(std::make_unique<CTestPacket>());
  return m_created.back().get();
}

int32_t CTestConnectManager::SendPacket(PacketBuffer* pPacket) {
  std::lock_guard lock(m_mutex);
  m_sent.push_back(static_cast<CTestPacket*>(pPacket));
  return 0;
}

std::vector<CTestPacket*> CTestConnectManager::Sent() {
  std::lock_guard lock(m_mutex);
  return m_sent;
}

std::vector<unsigned char> MakeBody(const ChangeLogRecord& record, const std::u16string& details) {
  // The extra zeroed unit terminates the text: details of 3 units add 8 bytes to the record.
  std::vector<unsigned char> body(sizeof record + (details.size() + 1) * sizeof(char16_t), 0);
  std::memcpy(body.data(), &record, sizeof record);
  std::memcpy(body.data() + sizeof record, details.data(), details.size() * sizeof(char16_t));
  return body;
}
