#include "module/BaseCommand.h"

#include "module/ChangeRecords.h"
#include "module/GuidText.h"
#include "module/Trace.h"
#include "platform/Com.h"

CBaseCommand::~CBaseCommand() { platform::CoUninitialize(); }

int32_t CBaseCommand::DoMessage(Message* pMessage, uintptr_t /*context*/, SAConnection* /*pConnection*/) {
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

  return 0;
}
