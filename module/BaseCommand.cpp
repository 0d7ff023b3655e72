#include "module/BaseCommand.h"

#include "host/ChangeRecords.h"
#include "host/FixedText.h"
#include "module/ChangeAlert.h"
#include "module/GuidText.h"
#include "module/InsertLog.h"
#include "module/Trace.h"
#include "platform/Com.h"
#include "platform/Compiler.h"

#if defined(QV_VECTOR_SSE2)
#include <xmmintrin.h>
#endif

CBaseCommand::~CBaseCommand() { platform::CoUninitialize(); }

namespace {

// The record's fixed part and the first kilobyte of its details, which every
// message reads.
constexpr size_t PREFETCHED_BYTES = CHANGE_LOG_FIXED_SIZE + 1024;

// After each wait for the server the record is usually out of the cache. Its
// lines are asked for at once, so that their misses overlap rather than come
// one by one as each step first reads its part. A prefetch never faults and
// reads nothing the program sees, so lines past a short record cost nothing.
void PrefetchRecord(const void* pRecord) {
#if defined(QV_VECTOR_SSE2)
  const auto address = reinterpret_cast<uintptr_t>(pRecord);
  for (size_t offset = 0; offset < PREFETCHED_BYTES; offset += 64) {
    _mm_prefetch(reinterpret_cast<const char*>(address + offset), _MM_HINT_T0);
  }
#else
  (void)pRecord;
#endif
}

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

  PrefetchRecord(pRecord);

  platform::GUID guid = {};
  char16_t szId[64] = {};
  platform::CoCreateGuid(&guid);
  GuidToText(guid, szId);

  const ChangeLogRecord& record = *pRecord;
  // Each slot is read no further than its width, and measured once.
  const LogTexts texts{SlotText(record.AddTime),        SlotText(record.MachineID),
                       std::u16string_view(szId, GUID_TEXT_LENGTH),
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
