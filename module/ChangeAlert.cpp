#include "module/ChangeAlert.h"

#include <cstring>

#include "module/FixedText.h"
#include "module/Trace.h"

void BuildChangeAlert(const ChangeLogRecord& record, const char16_t* szId, ChangeAlertPacket& packet) {
  std::memset(&packet, 0, sizeof packet);
  packet.ExtraValue = record.ExtraValue;
  packet.LogGrade = record.LogGrade;
  CopyToSlot(packet.Id, szId);
  CopyToSlot(packet.AddTime, SlotText(record.AddTime));
  CopyToSlot(packet.MachineIP, SlotText(record.MachineIP));
  CopyToSlot(packet.MachineID, SlotText(record.MachineID));
  CopyToSlot(packet.ExtraText1, SlotText(record.ExtraText1));
  CopyToSlot(packet.MachineGroupID, SlotText(record.MachineGroupID));
  CopyToSlot(packet.UserId, SlotText(record.UserId));
  CopyToSlot(packet.UserGroupId, SlotText(record.UserGroupId));
  CopyToSlot(packet.ExtraText2, SlotText(record.ExtraText2));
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
  pPacket->WriteData(&packet, static_cast<int32_t>(sizeof packet));
  serverObject.m_pConnectManager->SendPacket(pPacket);
}
