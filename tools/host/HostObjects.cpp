/*
 * Keeps the handlers the module registers, hands it message bodies and empty packets, and takes
 * the filled packets back. A packet goes from CreatePacket through WriteData to SendPacket, which
 * passes an alert to the writer and frees the packet in either case. The handler map is guarded by
 * a mutex, the counters are atomic, and a packet itself has no lock.
 */
#include "tools/host/HostObjects.h"

#include <cstring>
#include <memory>
#include <string>

#include "tools/host/Console.h"

// A second registration for the same id replaces the first. The map stores the bare pointer and
// never deletes the handler.
int32_t CHostMessageManager::RegisterCommand(int32_t commandId, CClientCommand* handler) {
  std::lock_guard lock(m_mutex);
  m_handlers[commandId] = handler;
  return 0;
}

// Returns -1 when no handler was registered for the id.
int32_t CHostMessageManager::UnRegisterCommand(int32_t commandId) {
  std::lock_guard lock(m_mutex);
  return m_handlers.erase(commandId) == 1 ? 0 : -1;
}

CClientCommand* CHostMessageManager::HandlerFor(int32_t commandId) const {
  std::lock_guard lock(m_mutex);
  const auto found = m_handlers.find(commandId);
  return found == m_handlers.end() ? nullptr : found->second;
}

void CHostMessage::GetMessageBody(MessageBodyInfo* pBodyInfo) {
  if (!pBodyInfo) return;
  pBodyInfo->pBody = m_body.Data();
  pBodyInfo->reserved = 0;
}

// Refused input leaves the earlier content as it was. The length alone decides whether the content
// is an alert; the bytes are not looked at.
int32_t CHostPacket::WriteData(const void* pData, int32_t length) {
  if (length < 0 || (!pData && length > 0)) return -1;
  m_bAlert = static_cast<size_t>(length) == sizeof m_alert;
  if (m_bAlert) {
    std::memcpy(&m_alert, pData, sizeof m_alert);
    m_other.clear();
  } else {
    const auto* pBytes = static_cast<const unsigned char*>(pData);
    m_other.assign(pBytes, pBytes + length);
  }
  return length;
}

// The view points into the packet, so it ends with the next WriteData or with SendPacket.
std::span<const unsigned char> CHostPacket::Content() const {
  if (m_bAlert) return {reinterpret_cast<const unsigned char*>(&m_alert), sizeof m_alert};
  return m_other;
}

PacketBuffer* CHostPacketFactory::CreatePacket() {
  m_nCreated.fetch_add(1, std::memory_order_relaxed);
  return new CHostPacket;
}

int32_t CHostConnectManager::SendPacket(PacketBuffer* pPacket) {
  // Every PacketBuffer the module can hold came from CHostPacketFactory.
  const std::unique_ptr<CHostPacket> packet(static_cast<CHostPacket*>(pPacket));
  if (packet) m_nReturned.fetch_add(1, std::memory_order_relaxed);
  if (packet && packet->Alert()) {
    m_writer.WriteAlert(*packet->Alert());
    m_nDelivered.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  // fetch_add gives the count before this packet, so 0 to 4 are described and later ones only
  // counted. A null packet counts here too.
  if (m_nMalformed.fetch_add(1, std::memory_order_relaxed) < MALFORMED_SHOWN) {
    m_console.Line(packet ? "module sent a packet of " + std::to_string(packet->Content().size()) +
                                " bytes, not an alert of " + std::to_string(sizeof(ChangeAlertPacket)) +
                                "; not delivered"
                          : std::string("module sent a null packet; ignored"));
  }
  return -1;
}
