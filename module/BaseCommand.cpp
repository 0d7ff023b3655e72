#include "module/BaseCommand.h"

#include "module/ChangeAlert.h"
#include "module/ChangeRecords.h"
#include "module/FixedText.h"
#include "module/GuidText.h"
#include "module/InsertLog.h"
#include "module/Trace.h"
#include "platform/Com.h"

CBaseCommand::~CBaseCommand() { platform::CoUninitialize(); }

namespace {

// A record slot as a NUL-terminated text, never read past its width.
template <size_t Width>
struct CSlotCopy {
  explicit CSlotCopy(const char16_t (&slot)[Width]) { CopyToSlot(m_szText, SlotText(slot)); }
  char16_t m_szText[Width];
};

} // namespace

int32_t CBaseCommand::DoMessage(Message* pMessage, uintptr_t /*context*/, SAConnection* pConnection) {
  if (!m_pServerObject) {
    QV_TRACE(LM_ERROR, "[CBaseCommand::DoMessage] m_pServerObject is NULL.\n");
    return -1;
  }
  if (!pMessage) {
    QV_TRACE(LM_ERROR, "[CBaseCommand::DoMessage] pMessage is NULL.\n");
    return -1;
  }

  MessageBodyInfo bodyInfo = {};
  pMessage->GetMessageBody(&bodyInfo);
  const auto* pRecord = static_cast<const ChangeLogRecord*>(bodyInfo.pBody);

  if (!m_pServerObject->m_pConnectManager) {
    QV_TRACE(LM_INFO, "[CBaseCommand::DoMessage] m_pConnectManager = NULL");
    return 0;
  }
  // The host is expected always to supply a body; one that does not must not
  // take the host down.
  if (!pRecord) {
    QV_TRACE(LM_ERROR, "[CBaseCommand::DoMessage] pMessageBody is NULL.\n");
    return 0;
  }

  platform::GUID guid = {};
  char16_t szId[64] = {};
  platform::CoCreateGuid(&guid);
  GuidToText(guid, szId);

  const ChangeLogRecord& record = *pRecord;
  const CSlotCopy addTime(record.AddTime);
  const CSlotCopy machineId(record.MachineID);
  const CSlotCopy machineGroupId(record.MachineGroupID);
  const CSlotCopy machineIp(record.MachineIP);
  const CSlotCopy userId(record.UserId);
  const CSlotCopy userGroupId(record.UserGroupId);
  if (InsertLog(addTime.m_szText, machineId.m_szText, pConnection, szId, record.LogGrade, machineGroupId.m_szText,
                machineIp.m_szText, userId.m_szText, userGroupId.m_szText, ModDetailsOf(pRecord)) == 0) {
    return 0; // no alert for a row that was not stored
  }
  if (record.LogGrade <= 1) return 0;

  ChangeAlertPacket packet;
  BuildChangeAlert(record, szId, packet);
  ForwardChangeAlert(*m_pServerObject, packet);
  return 0;
}
