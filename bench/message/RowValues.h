// The twelve values of one SecLog011103 row as the module binds them, ready
// for a hand-written Connector/C loop: texts in UTF-8, numbers as integers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/RecordBody.h"

namespace bench {

struct RowValues {
  std::string m_strId;
  std::string m_strMachineID;
  std::string m_strMachineGroupID;
  std::string m_strMachineIP;
  uint32_t m_nIntIP = 0;
  std::string m_strUserId;
  std::string m_strUserGroupId;
  int32_t m_nModProject = 0;
  int32_t m_nModType = 0;
  std::string m_strModDetails;
  int32_t m_nLogGrade = 0;
  std::string m_strAddTime;
};

// Synthetic records from the reference host's generator (the same records
// every form of the benchmark stores).
std::vector<CRecordBody> GenerateRecords(size_t nCount, uint64_t nSeed);

// The values the module would bind for `body`, derived with the module's own
// functions (slot reading, IntIP, the change details extraction), under a
// fresh Id.
RowValues ValuesOf(const CRecordBody& body);

} // namespace bench
