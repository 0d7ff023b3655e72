/*
 * Generates synthetic change records and turns a record into the column values of one row. Each
 * generated record passes through a line of JSON and its parser to become a CRecordBody. ValuesOf
 * then converts the record's texts to UTF-8 and derives the integer address and the two change
 * numbers from them.
 */
#include "bench/message/RowValues.h"

#include "db/SecLogRow.h"
#include "host/ChangeRecords.h"
#include "host/FixedText.h"
#include "module/GuidText.h"
#include "module/ParseXml.h"
#include "platform/Com.h"
#include "platform/Utf.h"
#include "tools/host/RecordGenerator.h"
#include "tools/host/RecordJson.h"

namespace bench {

std::vector<CRecordBody> GenerateRecords(size_t nCount, uint64_t nSeed) {
  CRecordGenerator generator(nSeed);
  std::vector<CRecordBody> records;
  records.reserve(nCount);
  for (size_t i = 0; i < nCount; ++i) records.push_back(ParseRecordJson(generator.NextJsonLine()));
  return records;
}

RowValues ValuesOf(const CRecordBody& body) {
  const ChangeLogRecord& record = body.Record();
  platform::GUID guid = {};
  char16_t szId[64] = {};
  platform::CoCreateGuid(&guid);
  GuidToText(guid, szId);

  // An owned copy, as the address is used twice: converted below, and as terminated text for
  // MachineIpToInt.
  const std::u16string strMachineIP(SlotText(record.MachineIP));
  const char16_t* pszDetails = ModDetailsOf(&record);
  RowValues values;
  values.m_strId = platform::Utf16ToUtf8(szId);
  values.m_strMachineID = platform::Utf16ToUtf8(SlotText(record.MachineID));
  values.m_strMachineGroupID = platform::Utf16ToUtf8(SlotText(record.MachineGroupID));
  values.m_strMachineIP = platform::Utf16ToUtf8(strMachineIP);
  values.m_nIntIP = MachineIpToInt(strMachineIP.c_str());
  values.m_strUserId = platform::Utf16ToUtf8(SlotText(record.UserId));
  values.m_strUserGroupId = platform::Utf16ToUtf8(SlotText(record.UserGroupId));
  // Type goes before project here, the reverse of their order in RowValues; both are int32_t, so a
  // swap would still compile.
  CParseXml().ParseChangeInfo(pszDetails, values.m_nModType, values.m_nModProject);
  values.m_strModDetails = platform::Utf16ToUtf8(pszDetails);
  values.m_nLogGrade = record.LogGrade;
  values.m_strAddTime = platform::Utf16ToUtf8(SlotText(record.AddTime));
  return values;
}

} // namespace bench
