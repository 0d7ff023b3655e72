#include "module/BaseCommand.h"

#include "module/ChangeAlert.h"
#include "module/ChangeRecords.h"
#include "module/FixedText.h"
#include "module/GuidText.h"
#include "module/InsertLog.h"
#include "module/Trace.h"
#include "platform/Com.h"

CBaseCommand::~CBaseCommand() { platform::CoUninitialize(); }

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
  // Each slot is read no further than its width, and measured once.
  const LogTexts texts{SlotText(record.AddTime),        SlotText(record.MachineID),
                       std::u16string_view(szId, kGuidTextLength),
                       SlotText(record.MachineGroupID), SlotText(record.MachineIP), SlotText(record.UserId),
                       SlotText(record.UserGroupId),    ModDetailsOf(pRecord)};
  if (InsertLogTexts(texts, record.LogGrade, pConnection) == 0) {
    return 0; // no alert for a row that was not stored
  }
  if (record.LogGrade <= 1) return 0;

  ChangeAlertPacket packet;
  BuildChangeAlert(record, szId, packet);
  ForwardChangeAlert(*m_pServerObject, packet);
  return 0;
}
