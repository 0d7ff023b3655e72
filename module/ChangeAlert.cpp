/*
 * Turns a stored log record into one fixed-layout packet and hands that packet to the host for
 * sending. The packet is all the two steps share, so the caller builds it first and forwards it
 * second. Forwarding returns nothing, so a failure shows up only in the trace.
 */
#include "module/ChangeAlert.h"

#include <cstddef>

#include "host/FixedText.h"
#include "module/Trace.h"

// The fields tile the packet (their offsets are pinned with its layout) and each
// is written once, so every byte is written without zeroing the packet first.
static_assert(sizeof(ChangeAlertPacket) ==
              offsetof(ChangeAlertPacket, ExtraText2) + sizeof(ChangeAlertPacket::ExtraText2));

void BuildChangeAlert(const ChangeLogRecord& record, const char16_t* szId, ChangeAlertPacket& packet) {
  packet.ExtraValue = record.ExtraValue;
  packet.LogGrade = record.LogGrade;
  // Unlike the record's arrays, szId is a bare pointer that carries no width, so it has to be
  // terminated.
  FillSlotWithText(packet.Id, szId);
  FillSlot(packet.AddTime, record.AddTime);
  FillSlot(packet.MachineIP, record.MachineIP);
  FillSlot(packet.MachineID, record.MachineID);
  FillSlot(packet.ExtraText1, record.ExtraText1);
  FillSlot(packet.MachineGroupID, record.MachineGroupID);
  FillSlot(packet.UserId, record.UserId);
  FillSlot(packet.UserGroupId, record.UserGroupId);
  FillSlot(packet.ExtraText2, record.ExtraText2);
}

void ForwardChangeAlert(const ServerObject& serverObject, const ChangeAlertPacket& packet) {
  PacketFactory* pPacketFactory = serverObject.m_pPacketFactory;
  if (!pPacketFactory) {
    QV_TRACE(LM_ERROR, "[CBaseCommand::DoMessage] m_pPacketFactory = NULL, alert not sent.\n");
    return;
  }
  PacketBuffer* pPacket = pPacketFactory->CreatePacket();
  if (!pPacket) {
    QV_TRACE(LM_ERROR, "[CBaseCommand::DoMessage] CreatePacket returned NULL, alert not sent.\n");
    return;
  }
  // sizeof on a reference gives the size of the struct, not of a pointer.
  pPacket->WriteData(&packet, static_cast<int32_t>(sizeof packet));
  serverObject.m_pConnectManager->SendPacket(pPacket);
}
